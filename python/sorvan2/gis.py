"""The GIS side of the terrain tools: the GIS packages, imported only when a
terrain command runs (every other tool works without them); the DEM and the
field boundary, read and checked; and the GRASS GIS session that does the
terrain analysis (terrain_grass.py)."""

from __future__ import annotations

import importlib
import json
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import numpy as np

INSTALL = "apt-get install grass-core python3-rasterio python3-geopandas"
# Module -> the Debian package that brings it to /usr/bin/python3.
GIS_MODULES = {"rasterio": "python3-rasterio", "geopandas": "python3-geopandas",
               "shapely": "python3-shapely", "pyproj": "python3-pyproj"}
GRASS = "grass"
GRASS_TIMEOUT_S = 600
# Linear units of a projected CRS -> the run's unit system.
UNIT_SYSTEMS = {"metre": "metric", "meter": "metric", "m": "metric",
                "foot": "english", "us survey foot": "english", "ft": "english",
                "foot_us": "english", "us_survey_foot": "english"}


class TerrainError(ValueError):
    """An input the terrain tools cannot use, with what to do about it."""


def coord(value: float) -> str:
    """A coordinate as messages show it: to the centimetre, no exponent."""
    return f"{value:.2f}".rstrip("0").rstrip(".")


def require_gis(grass=False):
    """Raises TerrainError with the apt-get line when a GIS package (or, with
    grass, the grass program) is missing."""
    missing = []
    for module, package in GIS_MODULES.items():
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(package)
    if grass and shutil.which(GRASS) is None:
        missing.insert(0, "grass-core")
    if missing:
        raise TerrainError(f"the terrain commands need GRASS GIS and Python's GIS "
                           f"packages ({', '.join(missing)} missing): install them with "
                           f"`{INSTALL}`")


@dataclass
class Dem:
    """A DEM as the terrain tools use it: elevations with no-data as NaN, on a
    grid of square-ish cells of a projected CRS."""
    path: Path
    z: np.ndarray             # elevation, length units of the CRS
    transform: object         # rasterio Affine
    crs: object               # rasterio CRS
    system: str               # metric or english

    @property
    def cell_size(self) -> float:
        return float((abs(self.transform.a) + abs(self.transform.e)) / 2)

    @property
    def cell_area(self) -> float:
        return float(abs(self.transform.a * self.transform.e))

    @property
    def bounds(self) -> tuple:
        from rasterio.transform import array_bounds
        return array_bounds(*self.z.shape, self.transform)  # west, south, east, north


def unit_system(crs, path) -> str:
    """metric or english from the CRS's linear unit; TerrainError for a DEM
    without a CRS, a geographic one, or one in other units."""
    if crs is None:
        raise TerrainError(f"{path} has no projection (no coordinate reference system): "
                           "give it one, e.g. gdal_edit.py -a_srs EPSG:32633 " f"{path}")
    if crs.is_geographic:
        raise TerrainError(f"{path} is in geographic coordinates ({crs.to_string()}, "
                           "degrees): reproject it to a projected CRS in metres or feet, "
                           f"e.g. gdalwarp -t_srs EPSG:32633 {path} dem_utm.tif")
    unit = (crs.linear_units or "").strip().lower()
    system = UNIT_SYSTEMS.get(unit)
    if system is None:
        raise TerrainError(f"{path} is in {unit or 'unknown'} units: give a DEM in metres "
                           "or feet")
    return system


def read_dem(path) -> Dem:
    import rasterio

    path = Path(path)
    try:
        with rasterio.open(path) as src:
            z = src.read(1, masked=True).astype("float64").filled(np.nan)
            transform, crs = src.transform, src.crs
    except rasterio.errors.RasterioIOError as exc:
        raise TerrainError(f"cannot read the DEM {path}: {exc}") from None
    return Dem(path, z, transform, crs, unit_system(crs, path))


def read_boundary(path, dem: Dem):
    """The field boundary (every polygon of the file, as one shape) in the
    DEM's CRS; a file without a CRS is taken to be in the DEM's."""
    import geopandas as gpd

    try:
        frame = gpd.read_file(path)
    except Exception as exc:  # fiona's errors have no common base
        raise TerrainError(f"cannot read the field boundary {path}: {exc}") from None
    frame = frame[frame.geometry.notna()]
    frame = frame[frame.geom_type.isin(["Polygon", "MultiPolygon"])]
    if frame.empty:
        raise TerrainError(f"{path} holds no polygon: give the field boundary as a polygon")
    if frame.crs is not None:
        frame = frame.to_crs(dem.crs.to_wkt())
    return frame.unary_union


def check_outlet(outlet, dem: Dem, boundary=None):
    """TerrainError when the outlet lies off the raster or outside the boundary."""
    from shapely.geometry import Point

    x, y = outlet
    w, s, e, n = dem.bounds
    if not (w <= x <= e and s <= y <= n):
        raise TerrainError(f"the outlet {coord(x)},{coord(y)} is off the raster {dem.path}, "
                           f"which covers x {coord(w)} to {coord(e)} and y {coord(s)} to "
                           f"{coord(n)} "
                           f"({dem.crs.to_string()}): give the outlet in the DEM's "
                           "coordinates")
    if boundary is not None and not boundary.buffer(dem.cell_size / 2).contains(Point(x, y)):
        b = boundary.bounds
        raise TerrainError(f"the outlet {coord(x)},{coord(y)} is outside the field "
                           f"boundary, which spans x {coord(b[0])} to {coord(b[2])} and y "
                           f"{coord(b[1])} to {coord(b[3])}: "
                           "give an outlet on the field's edge or inside it")


def field_raster(boundary, dem: Dem) -> np.ndarray:
    """1 for the cells whose centre lies in the boundary, 0 elsewhere."""
    from rasterio.features import rasterize

    return rasterize([(boundary, 1)], out_shape=dem.z.shape, transform=dem.transform,
                     fill=0, dtype="uint8")


def write_raster(path, values, dem: Dem, nodata=None):
    import rasterio

    with rasterio.open(path, "w", driver="GTiff", height=values.shape[0],
                       width=values.shape[1], count=1, dtype=values.dtype.name,
                       crs=dem.crs, transform=dem.transform, nodata=nodata) as dst:
        dst.write(values, 1)


def read_raster(path) -> np.ndarray:
    """A band as floats, no-data as NaN."""
    import rasterio

    with rasterio.open(path) as src:
        return src.read(1, masked=True).astype("float64").filled(np.nan)


def filled(dem: Dem) -> np.ndarray:
    """The elevations with no-data cells filled from their neighbours, so that
    GRASS can trace the flow across them (the caller then refuses a drainage
    area that holds one)."""
    from rasterio.fill import fillnodata

    valid = ~np.isnan(dem.z)
    if valid.all():
        return dem.z.astype("float32")
    z = np.where(valid, dem.z, 0.0).astype("float32")
    return fillnodata(z, mask=valid.astype("uint8"), max_search_distance=max(dem.z.shape))


def run_grass(dem_file, job: dict, work: Path):
    """Runs terrain_grass.py on the job in a temporary GRASS location made from
    dem_file; TerrainError with GRASS's last lines when it fails."""
    job_file = work / "job.json"
    job_file.write_text(json.dumps(job))
    script = Path(__file__).with_name("terrain_grass.py")
    proc = subprocess.run([GRASS, "--tmp-location", str(dem_file), "--exec",
                           sys.executable, str(script), str(job_file)],
                          cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=GRASS_TIMEOUT_S)
    if proc.returncode != 0 or not (work / "outlet.json").exists():
        tail = "\n".join(proc.stdout.decode("utf-8", "replace").strip().splitlines()[-8:])
        raise TerrainError(f"the terrain analysis in GRASS GIS failed:\n{tail}")
    return json.loads((work / "outlet.json").read_text())
