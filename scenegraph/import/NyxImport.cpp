/*
 * Registers a factory for each of two model types, so that readers can be created by type name.
 */
#include "NyxImport.h"

#include <memory>

#include "Nyx3dsIO.h"
#include "NyxLightWaveIO.h"

void NyxImport::registerTypes() {
    NyxModelIO::registerType("3ds", []() -> std::unique_ptr<NyxModelIO> { return std::make_unique<Nyx3dsIO>(); });
    NyxModelIO::registerType("lwo", []() -> std::unique_ptr<NyxModelIO> { return std::make_unique<NyxLightWaveIO>(); });
}
