// How fast a grain settles and how much of it the flow carries: the laws
// against their formulas worked in double precision and against measured
// settling velocities of natural sand.
#include <gtest/gtest.h>

#include "sediment/grain_laws.h"

namespace {

// Kinematic viscosity of water at 20 deg C [m^2/s]: 1.7756e-6/(1 + 0.03368*20 + 0.000221*400)
constexpr float NU_20C = 1.0077185e-6f;
constexpr float QUARTZ = 2.65f;  // [g/cm^3]

}  // namespace

TEST(GrainLaws, SettlingVelocityFollowsTheLawOfNaturalGrains) {
  // v = R g D^2 / (18 nu + sqrt(0.75 R g D^3)), R g = 1.65*9.81 = 16.1865 m/s^2,
  // worked in double precision
  struct Case {
    const char* what;
    float d_mm, density, nu;
    double v;  // [m/s]
  };
  const Case cases[] = {
      {"fine silt at 20 C: viscous drag, Stokes' law almost", 0.02f, QUARTZ, NU_20C, 3.5091594526e-4},
      {"fine sand at 20 C", 0.2f, QUARTZ, NU_20C, 2.3128667756e-2},
      {"fine sand at 10 C: the colder water holds it longer (nu 1.3066451e-6)", 0.2f, QUARTZ, 1.3066451e-6f,
       1.9399836133e-2},
      {"gravel at 20 C: form drag", 2.0f, QUARTZ, NU_20C, 1.9633199013e-1},
      {"a light aggregate of density 1.5 (R g = 4.905 m/s^2)", 0.05f, 1.5f, NU_20C, 6.516696007e-4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(settlingVelocity(c.d_mm, c.density, c.nu), c.v, 2e-6 * c.v) << c.what;
  }
}

TEST(GrainLaws, SettlingVelocityMatchesMeasuredNaturalSandWithinFifteenPercent) {
  // Measured settling velocities of natural sand grains in water of about 20 C
  // (sieve diameter, velocity), as tabulated in the public notebook
  // zsylvester/notebooks, grain_settling.ipynb, a compilation used to test the
  // Ferguson-Church law.
  struct Grain {
    float d_mm;
    double measured;  // [m/s]
  };
  const Grain grains[] = {{0.068f, 0.00425}, {0.081f, 0.0060}, {0.096f, 0.0075}, {0.115f, 0.0110},
                          {0.136f, 0.0139},  {0.273f, 0.0388}, {0.386f, 0.0551}, {0.55f, 0.0729},
                          {0.77f, 0.0930},   {1.09f, 0.141},   {2.18f, 0.209},   {4.36f, 0.307}};
  for (const Grain& g : grains) {
    const double v = settlingVelocity(g.d_mm, QUARTZ, NU_20C);
    EXPECT_NEAR(v / g.measured, 1.0, 0.15) << g.d_mm << " mm: " << v << " m/s, measured " << g.measured;
  }
}

TEST(GrainLaws, TransportCapacityOfUnitStreamPower) {
  const CapacityLaw fine_sand = capacityLaw(200.0f);
  // a = (205/0.32)^-0.6 = 0.0207032, b = (205/300)^0.25 = 0.909197
  EXPECT_NEAR(fine_sand.a, 0.020703209, 2e-6 * 0.020703209);
  EXPECT_NEAR(fine_sand.b, 0.90919733, 2e-6);
  struct Case {
    const char* what;
    float d_um, omega;  // [micrometres], [cm/s]
    double capacity;    // [kg/m^3]
  };
  const Case cases[] = {
      {"still water", 200.0f, 0.0f, 0.0},
      {"below the critical stream power", 200.0f, 0.2f, 0.0},
      {"at the critical stream power", 200.0f, 0.4f, 0.0},
      {"fine sand at 2 cm/s: 2650 a 1.6^b", 200.0f, 2.0f, 84.114116471},
      {"silt at 2 cm/s: a = 0.0731688, b = 0.537285", 20.0f, 2.0f, 249.59877735},
      {"silt at 100 cm/s would be 2297 kg/m^3: the cap", 20.0f, 100.0f, 848.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(transportCapacity(capacityLaw(c.d_um), 2650.0f, c.omega), c.capacity, 2e-6 * c.capacity) << c.what;
  }
}
