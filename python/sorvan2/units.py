"""The unit labels a run writes into its reports, metric and English, and the
short forms used on plot axes."""

# Label texts exactly as the reports print them.
LABELS = {
    "metric": {"area": "ha", "area_sq": " m^2", "depth": "mm", "volume": "cu m ",
               "discharge": "cu m /s", "rate": "mm/hr", "sediment_rate": "kg/s",
               "mass": "kg", "length": "m."},
    "english": {"area": "ac", "area_sq": "ft^2", "depth": "in", "volume": "cu ft",
                "discharge": "cu ft/s", "rate": "in/hr", "sediment_rate": "lb/s",
                "mass": "lb", "length": "ft"},
}

# The same units as a reader of a plot expects them.
AXIS = {
    "metric": {"area": "ha", "depth": "mm", "volume": "m³", "discharge": "m³/s",
               "rate": "mm/h"},
    "english": {"area": "ac", "depth": "in", "volume": "ft³", "discharge": "ft³/s",
                "rate": "in/h"},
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
