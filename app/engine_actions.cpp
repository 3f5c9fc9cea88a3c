#include "app/engine_actions.h"

#include <QMetaObject>
#include <QObject>

namespace velmora::app {

void EngineActions::click(const std::string& control)
{
    host_.post([control](console::Console& console) { console.click(control); });
}

void EngineActions::select(const std::string& list, int itemIndex)
{
    host_.post([list, itemIndex](console::Console& console) { console.select(list, itemIndex); });
}

void EngineActions::setChecked(const std::string& checkBox, bool checked)
{
    host_.post([checkBox, checked](console::Console& console) { console.setChecked(checkBox, checked); });
}

void EngineActions::typeText(const std::string& edit, const std::string& text)
{
    host_.post([edit, text](console::Console& console) { console.typeText(edit, text); });
}

void EngineActions::audioFileChosen(int row, const std::string& path)
{
    host_.post([row, path](console::Console& console) { console.audioFileChosen(row, path); });
}

void EngineActions::readChangeMoments(std::function<void(show::ChangeMomentSheet)> open)
{
    QObject* context = &guiContext_;
    host_.post([context, open = std::move(open)](console::Console& console) {
        QMetaObject::invokeMethod(
            context, [open, sheet = console.show.recording.editableSheet()] { open(sheet); }, Qt::QueuedConnection);
    });
}

void EngineActions::storeChangeMoments(int column, std::vector<double> moments)
{
    host_.post([column, moments = std::move(moments)](console::Console& console) {
        console.show.recording.storeEditedMoments(column, moments);
    });
}

void EngineActions::afterHandled(std::function<void()> done)
{
    QObject* context = &guiContext_;
    host_.post([context, done = std::move(done)](console::Console&) {
        QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
    });
}

void EngineActions::endNow()
{
    host_.endNow();
}

}  // namespace velmora::app
