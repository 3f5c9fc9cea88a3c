#pragma once
// The operator's actions as events for the engine's thread. Posting never
// blocks, so clicks made while the engine holds a pause simply queue up.

#include "app/operator_actions.h"
#include "console/engine_host.h"

class QObject;

namespace velmora::app {

class EngineActions final : public OperatorActions {
public:
    // `guiContext` lives on the window's thread and outlives `host`.
    EngineActions(console::EngineHost& host, QObject& guiContext) : host_(host), guiContext_(guiContext) {}

    void click(const std::string& control) override;
    void select(const std::string& list, int itemIndex) override;
    void setChecked(const std::string& checkBox, bool checked) override;
    void typeText(const std::string& edit, const std::string& text) override;
    void audioFileChosen(int row, const std::string& path) override;
    void readChangeMoments(std::function<void(show::ChangeMomentSheet)> open) override;
    void storeChangeMoments(int column, std::vector<double> moments) override;
    void afterHandled(std::function<void()> done) override;
    void endNow() override;

private:
    console::EngineHost& host_;
    QObject& guiContext_;
};

}  // namespace velmora::app
