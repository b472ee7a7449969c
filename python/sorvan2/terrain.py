"""sorvan2-terrain: from a DEM and an outlet to a run directory of a cascade of
planes. GRASS GIS finds the area draining to the outlet, the flow lengths and the
slopes (terrain_grass.py); the area, clipped to the field boundary when one is
given, is cut into planes across its flow (terrain_planes.py) and written as a
run (terrain_case.py), as planes.gpkg (one polygon per plane with its keys, in
the DEM's CRS) and as the figure planes.png. A DEM in metres gives a metric run,
one in feet an English run; elevations are taken in the same unit."""

from __future__ import annotations

import tempfile
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import gis
from .gis import TerrainError, coord
from .terrain_case import microbial_records, soil_keys, write_case
from .terrain_planes import (DEFAULT_BREAK, assign_bands, break_limits, equal_limits,
                             plane_polygons, plane_table)

PLANES_FILE = "planes.gpkg"
FIGURE_FILE = "planes.png"
DEFAULT_PLANES = 3
# A drainage area of fewer cells is a misplaced outlet, not a field.
MIN_AREA_CELLS = 4
# A plane flatter than this (m/m) has no flow the kinematic wave can carry.
MIN_SLOPE = 1e-4


@dataclass
class Terrain:
    """What GRASS found: the drainage area (boolean grid), the flow length (length
    units) and slope (m/m) of every cell, the shaded relief and the outlet it
    used (moved onto the flow path)."""
    dem: object
    area: np.ndarray
    flow_length: np.ndarray
    slope: np.ndarray
    relief: np.ndarray
    outlet: tuple
    boundary: object = None


@dataclass
class TerrainCase:
    case_dir: Path
    planes: object            # GeoDataFrame, one row per plane from the top
    terrain: Terrain
    files: dict = field(default_factory=dict)   # name -> path written
    design_storm: bool = False

    @property
    def drainage_area(self) -> float:
        return float(self.terrain.area.sum()) * self.terrain.dem.cell_area


def parse_outlet(text: str) -> tuple:
    try:
        x, y = (float(v) for v in text.split(","))
    except ValueError:
        raise TerrainError(f"--outlet {text!r}: give the outlet as X,Y in the DEM's "
                           "coordinates, e.g. 500001,5000003") from None
    return x, y


def analyse(dem_path, outlet, boundary_path=None) -> Terrain:
    """The terrain analysis in GRASS, after the checks of the inputs."""
    gis.require_gis(grass=True)
    dem = gis.read_dem(dem_path)
    boundary = gis.read_boundary(boundary_path, dem) if boundary_path else None
    gis.check_outlet(outlet, dem, boundary)
    with tempfile.TemporaryDirectory(prefix="sorvan2-terrain-") as tmp:
        work = Path(tmp)
        gis.write_raster(work / "dem.tif", gis.filled(dem), dem)
        job = {"dem": str(work / "dem.tif"), "outlet": list(outlet), "out_dir": str(work),
               "field": None}
        if boundary is not None:
            inside = gis.field_raster(boundary, dem)
            gis.write_raster(work / "field.tif", inside, dem, nodata=0)
            job["field"] = str(work / "field.tif")
        snapped = gis.run_grass(work / "dem.tif", job, work)
        area = gis.read_raster(work / "area.tif") == 1
        terrain = Terrain(dem, area, gis.read_raster(work / "flow_length.tif"),
                          gis.read_raster(work / "slope.tif") / 100.0,
                          gis.read_raster(work / "relief.tif"),
                          (snapped["x"], snapped["y"]), boundary)
    _check_area(terrain)
    return terrain


def _check_area(t: Terrain):
    n = int(t.area.sum())
    x, y = t.outlet
    if n < MIN_AREA_CELLS:
        raise TerrainError(f"only {n} cell(s) drain to the outlet {coord(x)},{coord(y)}: "
                           "put the outlet on the flow path where the field drains out "
                           "(the lowest point of its edge)")
    holes = t.area & np.isnan(t.dem.z)
    if holes.any():
        r, c = np.argwhere(holes)[0]
        hx, hy = t.dem.transform * (c + 0.5, r + 0.5)
        raise TerrainError(f"the DEM {t.dem.path} has no data in {int(holes.sum())} "
                           "cell(s) of the drainage area (the first at "
                           f"{coord(hx)},{coord(hy)}): fill them (e.g. gdal_fillnodata.py) "
                           "or give a field boundary that leaves them out")


def cut_planes(t: Terrain, planes=None, slope_breaks=False, threshold=DEFAULT_BREAK):
    """The plane table and the grid of plane IDs (0 outside the area)."""
    cell = t.dem.cell_size
    rows, cols = np.nonzero(t.area)
    d = np.nan_to_num(t.flow_length[rows, cols], nan=0.0)
    slope = np.nan_to_num(t.slope[rows, cols], nan=0.0)
    if slope_breaks:
        limits = break_limits(d, slope, cell, threshold)
    else:
        n = DEFAULT_PLANES if planes is None else planes
        if n < 1:
            raise TerrainError(f"--planes {n}: give 1 or more planes")
        limits = equal_limits(d, cell, n)
    band, limits = assign_bands(d, limits)
    xs, ys = t.dem.transform * (cols + 0.5, rows + 0.5)
    table = plane_table(band, limits, d, slope, np.asarray(xs), np.asarray(ys),
                        t.dem.cell_area)
    flat = table[table["SL"] < MIN_SLOPE]
    if len(flat):
        raise TerrainError(f"plane {int(flat['ID'].iloc[0])} has a mean slope of "
                           f"{flat['SL'].iloc[0]:.2g}: the DEM shows no fall there (a flat "
                           "or elevations rounded to whole units); give fewer planes or a "
                           "DEM with decimals")
    ids = np.zeros(t.area.shape, dtype="int32")
    ids[rows, cols] = len(limits) - 1 - band
    return table, ids


def planes_frame(table, ids, keys, dem):
    """planes.gpkg's rows: the plane table and its soil keys (a two-layer key as
    KEY and KEY_2), one polygon per plane in the DEM's CRS."""
    import geopandas as gpd

    polygons = plane_polygons(ids, dem.transform)
    frame = table.copy()
    names = sorted({k for plane in keys.values() for k in plane})
    for k in names:
        values = [keys[i].get(k, []) for i in frame["ID"]]
        frame[k] = [float(v[0]) if v else np.nan for v in values]
        if any(len(v) > 1 for v in values):
            frame[f"{k}_2"] = [float(v[1]) if len(v) > 1 else np.nan for v in values]
    frame["UNITS"] = dem.system
    return gpd.GeoDataFrame(frame, geometry=[polygons[i] for i in frame["ID"]],
                            crs=dem.crs.to_wkt())


def make_case(dem_path, outlet, case_dir, boundary=None, planes=None, slope_breaks=False,
              threshold=DEFAULT_BREAK, soil=None, microbes=None, rain=None,
              duration=None, step=None, figure=True) -> TerrainCase:
    """Writes the run directory of the DEM's drainage area to the outlet (x, y);
    see the module's description. Raises TerrainError (a ValueError) for an input
    it cannot use."""
    if planes is not None and slope_breaks:
        raise TerrainError("give either --planes N or --slope-breaks, not both")
    for what, path in (("soil table", soil), ("microbial table", microbes),
                       ("rainfall file", rain)):
        if path is not None and not Path(path).is_file():  # before GRASS takes its time
            raise TerrainError(f"the {what} {path} does not exist")
    t = analyse(dem_path, outlet, boundary)
    table, ids = cut_planes(t, planes, slope_breaks, threshold)
    ident = list(table["ID"])
    keys = soil_keys(soil, ident, t.dem.system)
    records = microbial_records(microbes, table, t.dem.cell_size)
    what = "One plane" if len(table) == 1 else f"Cascade of {len(table)} planes"
    title = f"{what} of {Path(dem_path).name} to {t.outlet[0]:.1f},{t.outlet[1]:.1f}"
    kwargs = {k: v for k, v in (("duration", duration), ("step", step)) if v is not None}
    files = write_case(case_dir, table, keys, records, t.dem.system, title, rain, **kwargs)
    frame = planes_frame(table, ids, keys, t.dem)
    gpkg = Path(case_dir) / PLANES_FILE
    if gpkg.exists():
        gpkg.unlink()
    frame.to_file(gpkg, layer="planes", driver="GPKG")
    files[PLANES_FILE] = gpkg
    case = TerrainCase(Path(case_dir), frame, t, files, design_storm=rain is None)
    if figure:
        from .terrain_figure import save_terrain_figure
        files[FIGURE_FILE] = save_terrain_figure(case, Path(case_dir) / FIGURE_FILE)
    return case
