#pragma once
// Helpers of the window tests: an action recorder, widget texts, bounded waits.

#include "app/operator_actions.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace velmora::app::testing {

// Records what the window reports; handles nothing until told to.
class RecordingActions final : public OperatorActions {
public:
    void click(const std::string& control) override { reports.push_back("click " + control); }
    void select(const std::string& list, int index) override
    {
        reports.push_back("select " + list + " " + std::to_string(index));
    }
    void setChecked(const std::string& box, bool checked) override
    {
        reports.push_back("setChecked " + box + (checked ? " true" : " false"));
    }
    void typeText(const std::string& edit, const std::string& text) override
    {
        reports.push_back("typeText " + edit + " '" + text + "'");
    }
    void audioFileChosen(int row, const std::string& path) override
    {
        reports.push_back("audioFileChosen " + std::to_string(row) + " " + path);
    }
    void afterHandled(std::function<void()> done) override
    {
        handled.push_back(std::move(done));
        reportsBeforeHandled.push_back(reports.size());
    }
    void endNow() override { reports.push_back("endNow"); }

    // The engine catches up with everything reported so far.
    void catchUp()
    {
        auto pending = std::move(handled);
        handled.clear();
        for (auto& done : pending)
            done();
    }

    std::vector<std::string> reports;
    std::vector<std::function<void()>> handled;
    // For each afterHandled() call: how many actions had been reported.
    std::vector<std::size_t> reportsBeforeHandled;
};

// What a widget shows as its text.
inline QString shown_text(const QObject* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (auto* list = qobject_cast<const QComboBox*>(widget))
        return list->currentText();
    return {};
}

// Processes events until `done` holds or `seconds` have passed.
inline bool wait_until(const std::function<bool()>& done, int seconds = 10)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace velmora::app::testing
