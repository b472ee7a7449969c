"""The unit labels a run writes into its reports, metric and English, and the
short forms used on plot axes."""

# Label texts exactly as the reports print them.
LABELS = {
    "metric": {"area": "ha", "area_sq": " m^2", "depth": "mm", "volume": "cu m ",
               "discharge": "cu m /s", "rate": "mm/hr", "sediment_rate": "kg/s",
               "mass": "kg", "length": "m.", "yield_area": "t/ha", "settling": "m/s"},
    "english": {"area": "ac", "area_sq": "ft^2", "depth": "in", "volume": "cu ft",
                "discharge": "cu ft/s", "rate": "in/hr", "sediment_rate": "lb/s",
                "mass": "lb", "length": "ft", "yield_area": "ton/ac", "settling": "ft/s"},
}

# The same units as a reader of a plot expects them.
AXIS = {
    "metric": {"area": "ha", "depth": "mm", "volume": "m³", "discharge": "m³/s",
               "rate": "mm/h", "sediment_rate": "kg/s"},
    "english": {"area": "ac", "depth": "in", "volume": "ft³", "discharge": "ft³/s",
                "rate": "in/h", "sediment_rate": "lb/s"},
}


def system_of(kind: str, label: str):
    """'metric' or 'english' for a printed label of the given kind, None when the
    label is neither system's."""
    for system, labels in LABELS.items():
        if labels[kind] == label:
            return system
    return None


def units_of(system: str) -> dict:
    """The unit names of a run (labels without their padding blanks)."""
    out = {k: v.strip() for k, v in LABELS[system].items()}
    out["system"] = system
    out["length"] = "m" if system == "metric" else "ft"
    return out


def plain_units(system: str) -> dict:
    """Units of a run written the way a table or a NetCDF file states them."""
    metric = system == "metric"
    return {"length": "m" if metric else "ft", "area": "ha" if metric else "ac",
            "depth": "mm" if metric else "in", "volume": "m3" if metric else "ft3",
            "discharge": "m3/s" if metric else "ft3/s", "rate": "mm/h" if metric else "in/h",
            "sediment_rate": "kg/s" if metric else "lb/s", "mass": "kg" if metric else "lb",
            "yield_area": "t/ha" if metric else "ton/ac", "settling": "m/s" if metric else "ft/s"}


# Units of the plane keys a parameter table may vary, by the kind above ("-" for
# a number without unit).
PLANE_KEY_UNITS = {
    "L": "length", "W": "length", "AR": "length^2", "SL": "-", "MA": "-", "CH": "-",
    "LAM": "-", "IN": "depth", "CA": "-", "RE": "depth", "SPA": "length",
    "KS": "rate", "G": "depth", "DI": "-", "PO": "-", "RO": "-", "SR": "-", "SA": "-",
    "CV": "-", "THI": "depth",
    # the sediment keys take these units in both systems
    "SPLASH": "kg s m-4", "DAMP": "1/mm", "COHESION": "-", "SEDSIZE": "mm",
    "SEDFRAC": "-", "SEDDENS": "g/cm3"}

# Units of the microbial parameters P1 to P16 as the file gives them.
MICROBIAL_UNITS = {
    "P1": "length", "P2": "-", "P3": "1/h", "P4": "1/h", "P5": "-", "P6": "1/h",
    "P7": "-", "P8": "MCU/cm2", "P9": "-", "P10": "MCU/g", "P11": "MCU/ml",
    "P12": "length", "P13": "1/h", "P14": "1/h", "P15": "1/h", "P16": "1/h"}


def parameter_unit(param, system: str) -> str:
    """The unit of a table entry's values in a run of the given system."""
    if param.kind == "multiplier":
        return "-"
    kind = (PLANE_KEY_UNITS if param.kind == "plane" else MICROBIAL_UNITS).get(param.key, "")
    units = plain_units(system)
    if kind == "length^2":
        return units["length"] + "2"
    return units.get(kind, kind)
