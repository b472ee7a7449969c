"""The terrain analysis of sorvan2-terrain, run inside a temporary GRASS GIS
session made from the DEM (gis.run_grass starts it; nothing here is imported by
the package):

    grass --tmp-location DEM.tif --exec python3 terrain_grass.py JOB.json

JOB.json names the DEM, the field raster (1 inside the boundary, or null), the
outlet and the folder for the results. GRASS does all of the hydrology: flow
directions and accumulation (r.watershed, single flow direction), the area
draining to the outlet (r.water.outlet), the length of every cell's downhill
flowline to where it leaves the drainage area, or where it would turn uphill
as at the bottom of a ditch (r.flow, along the aspect of r.slope.aspect on the
whole DEM, so that the cells at the area's edge keep their true aspect), the
slope (r.slope.aspect) and a shaded relief (r.relief).
Written as GeoTIFFs: area.tif (1 in the drainage area, within the field),
flow_length.tif (m or ft), slope.tif (percent), relief.tif; and outlet.json,
the outlet moved onto the cell of largest accumulation around it."""

import json
import sys
from pathlib import Path

import grass.script as gs

# The outlet moves to the cell of largest accumulation within this many cells.
SNAP_CELLS = 1
# Vertical exaggeration of the shaded relief: fields are flat to the eye.
RELIEF_ZSCALE = 3.0


def _quiet(module, **kwargs):
    gs.run_command(module, quiet=True, overwrite=True, **kwargs)


def _snap(x, y):
    """The centre of the field's cell of largest accumulation within SNAP_CELLS
    of (x, y)."""
    region = gs.region()
    ew, ns = region["ewres"], region["nsres"]
    col = int((x - region["w"]) // ew)
    row = int((region["n"] - y) // ns)
    best = None
    for dr in range(-SNAP_CELLS, SNAP_CELLS + 1):
        for dc in range(-SNAP_CELLS, SNAP_CELLS + 1):
            r, c = row + dr, col + dc
            if not (0 <= r < region["rows"] and 0 <= c < region["cols"]):
                continue
            cx, cy = region["w"] + (c + 0.5) * ew, region["n"] - (r + 0.5) * ns
            out = gs.read_command("r.what", map="acc_field", coordinates=(cx, cy),
                                  quiet=True)
            value = out.strip().split("|")[-1]
            if value in ("*", ""):
                continue
            if best is None or float(value) > best[0]:
                best = (float(value), cx, cy)
    return best


def _export(raster, path, kind):
    _quiet("r.out.gdal", input=raster, output=str(path), format="GTiff", type=kind,
           flags="cf", createopt="COMPRESS=DEFLATE")


def main(job_path):
    job = json.loads(Path(job_path).read_text())
    out = Path(job["out_dir"])
    _quiet("r.in.gdal", input=job["dem"], output="dem")
    _quiet("g.region", raster="dem")
    field = "1"
    if job.get("field"):
        _quiet("r.in.gdal", input=job["field"], output="field")
        field = "field"
    _quiet("r.watershed", elevation="dem", accumulation="acc", drainage="dir", flags="sa")
    gs.mapcalc(f"acc_field = if(isnull({field}), null(), acc)", quiet=True, overwrite=True)
    snapped = _snap(*job["outlet"])
    if snapped is None:
        raise SystemExit("no cell of the field lies within a cell of the outlet")
    _, x, y = snapped
    _quiet("r.water.outlet", input="dir", output="basin", coordinates=(x, y))
    gs.mapcalc(f"area = if(isnull(basin) || isnull({field}), null(), 1)",
               quiet=True, overwrite=True)
    _quiet("r.slope.aspect", elevation="dem", slope="slope", aspect="aspect",
           format="percent", flags="e")
    gs.mapcalc("dem_area = if(isnull(area), null(), dem)", quiet=True, overwrite=True)
    _quiet("r.flow", elevation="dem_area", aspect="aspect", flowlength="flow_length")
    _quiet("r.relief", input="dem", output="relief", zscale=RELIEF_ZSCALE)
    _export("area", out / "area.tif", "Byte")
    _export("flow_length", out / "flow_length.tif", "Float32")
    _export("slope", out / "slope.tif", "Float32")
    _export("relief", out / "relief.tif", "Byte")
    (out / "outlet.json").write_text(json.dumps({"x": x, "y": y}))


if __name__ == "__main__":
    main(sys.argv[1])
