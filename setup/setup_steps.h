#pragma once
// The installer's steps: the copy phase and the registry, group, shortcut,
// font and uninstall-entry steps in one object for the engine. Steps that
// neither provides (the sub-project window) keep failing loudly.
#include "copy_phase.h"
#include "registry_steps.h"

class TSetupSteps : public TCopySteps, public TRegistrySteps {};
