"""Synthetic fields for trying sorvan2-terrain and for its tests: a hillslope that
drains south into a ditch along its foot, the ditch falling gently west to the
outlet at the field's west edge, with a low bank south of the ditch that keeps
the water in it. The hillslope is a tilted plane (one slope) or a concave profile (steep
at the top, gentle at the foot). The DEM is a GeoTIFF in UTM zone 33N (metres),
the field boundary a GeoPackage of the hillslope and the ditch (the bank lies
outside it).

    /usr/bin/python3 -m sorvan2.terrain_demo OUT_DIR [--concave]

writes OUT_DIR/field.tif and OUT_DIR/field.gpkg and prints the outlet to give
sorvan2-terrain."""

from __future__ import annotations

import argparse
import sys
from dataclasses import dataclass
from pathlib import Path

import numpy as np

CRS = "EPSG:32633"
# South-west corner of the field, m.
ORIGIN = (500000.0, 5000000.0)
# Fall of the ditch bottom below the foot of the slope, and its fall per cell
# toward the outlet, m: small enough to leave the slopes of the cells above it
# as they are, large enough to give the ditch one flow direction.
DITCH_DROP = 0.001
DITCH_FALL = 0.0001
BASE_Z = 100.0


@dataclass
class Field:
    """A synthetic field. The DEM has one cell more than the field on the north,
    east and west (a real DEM reaches beyond the field); its rows, north to
    south: that margin, the hillslope (hill_rows rows), the ditch, the bank."""
    z: np.ndarray          # elevation, m
    cell: float            # cell size, m
    hill_rows: int
    slope_at: object       # slope (m/m) at a distance (m) up from the ditch

    @property
    def rows(self):
        return self.z.shape[0]

    @property
    def cols(self):
        return self.z.shape[1]

    @property
    def length(self) -> float:
        """Flow length of the field, hillslope and ditch, m."""
        return (self.hill_rows + 1) * self.cell

    @property
    def width(self) -> float:
        return (self.cols - 2) * self.cell

    @property
    def outlet(self) -> tuple:
        """The centre of the ditch's west cell in the field."""
        return (ORIGIN[0] + 1.5 * self.cell, ORIGIN[1] + 1.5 * self.cell)

    def transform(self):
        from rasterio.transform import from_origin
        return from_origin(ORIGIN[0], ORIGIN[1] + self.rows * self.cell, self.cell, self.cell)

    def boundary(self):
        """The hillslope and the ditch as one rectangle."""
        from shapely.geometry import box
        x0, y0 = ORIGIN
        return box(x0 + self.cell, y0 + self.cell, x0 + (self.cols - 1) * self.cell,
                   y0 + (self.rows - 1) * self.cell)


def make_field(rows=39, cols=30, cell=2.0, slope=0.05, concave=0.0) -> Field:
    """A field of `rows` hillslope rows and `cols` columns over the ditch. The
    slope at a distance d up from the ditch is slope * (1 + concave * d / L) (L
    the hillslope's length): concave > 0 makes the top steeper than the foot."""
    hill_length = rows * cell
    def slope_at(d):
        return slope * (1.0 + concave * np.asarray(d) / hill_length)
    def rise(d):  # elevation above the ditch at distance d: the integral of slope_at
        return slope * (d + concave * d * d / (2.0 * hill_length))
    z = np.empty((rows + 3, cols + 2))
    d = (rows + 1 - np.arange(rows + 1)) * cell   # row centres (margin first) to the ditch's
    z[:rows + 1, :] = BASE_Z + rise(d)[:, None]
    z[rows + 1, :] = BASE_Z - DITCH_DROP + DITCH_FALL * np.arange(cols + 2)
    # The bank rises as far above the ditch as the slope does three cells up, so
    # that the ditch cells see the gradient of the slope's foot too.
    z[rows + 2, :] = BASE_Z + rise(3.0 * cell)
    z[rows + 1, -1] = z[rows + 2, -1]   # and closes the ditch's east end
    return Field(z, cell, rows, slope_at)


def write_field(field: Field, out_dir, name="field", nodata_cells=(), crs=CRS) -> tuple:
    """Writes NAME.tif (the DEM in crs, with no-data at the given (row, col)
    cells) and NAME.gpkg (the boundary, in the same crs); returns their paths."""
    import geopandas as gpd
    import rasterio

    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    z = field.z.astype("float32")
    nodata = -9999.0
    for r, c in nodata_cells:
        z[r, c] = nodata
    dem = out / f"{name}.tif"
    with rasterio.open(dem, "w", driver="GTiff", height=field.rows, width=field.cols,
                       count=1, dtype="float32", crs=crs, transform=field.transform(),
                       nodata=nodata) as dst:
        dst.write(z, 1)
    boundary = out / f"{name}.gpkg"
    gpd.GeoDataFrame({"name": ["field"]}, geometry=[field.boundary()], crs=crs).to_file(
        boundary, driver="GPKG")
    return dem, boundary


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(prog="sorvan2.terrain_demo",
                                 description="Write a synthetic field (DEM and boundary).")
    ap.add_argument("out_dir")
    ap.add_argument("--concave", action="store_true",
                    help="a slope three times as steep at the top as at the foot")
    args = ap.parse_args(argv)
    field = make_field(concave=2.0) if args.concave else make_field()
    dem, boundary = write_field(field, args.out_dir)
    x, y = field.outlet
    print(f"{dem}\n{boundary}\noutlet {x:.1f},{y:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
