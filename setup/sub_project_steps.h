#pragma once
// The installer's steps as the project window gives them to its engine: the
// copy and registry steps, and sub-projects, each installed in a modal
// project window of its own.
#include "setup_steps.h"

class TSubProjectSteps final : public TSetupSteps {
public:
    int RunSubProject(TScriptInstall& engine, const std::string& part, const std::string& scriptPath) override;
};
