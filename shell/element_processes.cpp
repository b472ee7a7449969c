// elementProcesses — what each plane's water carries.
#include "shell/element_processes.h"

ElementProcesses elementProcesses(const MicrobialRecord& mic, const RunConfig& cfg, const SedimentSetting& sediment,
                                  const ElementEntry& entry, const OutletHandoff* up) {
  ElementProcesses p;
  p.microbes = std::make_unique<MicrobesProcess>(mic);
  p.list.push_back(p.microbes.get());
  const bool own_keys = !entry.sediment_keys.empty();
  const bool handed = up != nullptr && !up->sediment_classes.empty();
  if (cfg.simulate_sediment && (own_keys || handed)) {
    p.sediment = std::make_unique<SedimentProcess>(sediment, own_keys);
    p.list.push_back(p.sediment.get());
  }
  return p;
}
