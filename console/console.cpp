#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace velmora::console {

namespace {

// The number at the end of a control name: "SpeedButton12" -> 12, else 0.
int trailing_number(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    int number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    return (error == std::errc() && end == last) ? number : 0;
}

}  // namespace

Console::Console(Clock& clock, EventLoop& loop, PortBinder bindPort, audio::AudioLibrary& audio,
                 form::ConsoleView& view)
    : form::EngineContext(
          clock, view, std::move(bindPort), [this] { show.read_button(); }, [this] { show.Timer2Timer(); }),
      audioLibrary(audio),
      languages(*this),
      help(*this),
      player(*this, audio),
      tracks(*this, player),
      settings(*this, languages),
      viewer(*this, player),
      show(*this, viewer, player, tracks, settings)
{
    wireCallbacks();
    loop.addTimer(Timer1);
    loop.addTimer(Timer2);
    loop.addAfterEachHandler([this] { publish(); });
    // An error that a handler did not handle ends that handler and reaches
    // the operator in a message box, like any other message of the console.
    loop.setErrorReport([this](const std::string& text) { showMessage(text); });
}

void Console::wireCallbacks()
{
    player.onError = [this](int code, const std::string& message) {
        show.observer().fault(show::FaultSource::Audio, code, message);
    };
    viewer.onFault = [this](show::FaultSource source, int code, const std::string& text) {
        show.observer().fault(source, code, text);
    };
    viewer.onPortStatus = [this](bool answers) { show.observer().portStatus(answers); };
    player.onLoadFailed = [this] { show.haltForAudioFault(); };
    tracks.onPreview = [this] { show.resetPresentation(); };
    viewer.onReturnedToZero = [this] { show.resetPresentation(); };
    settings.onDefaultsLoaded = [this] { show.reset(); };
}

void Console::FormCreate()
{
    settings.MenuItem1Click();
    viewer.bindPort();
    player.start();
    settings.read_cfg_file();
    // What the file chose takes effect in every case, in this order; the
    // show starts by itself when the file asks for it.
    settings.ComboBox2Change();
    show.ComboBox4Change();
    settings.ComboBox5Change();
    tracks.ComboBox8Change();
    if (std::as_const(form).at("CheckBox1").checked)
        show.Button2Click();
}

void Console::click(const std::string& control)
{
    // An action queued while a handler blocked may reach a control that has
    // been disabled meanwhile (a show started): the operator could no longer
    // press it, so it is dropped.
    if (!form.usable(control))
        return;
    if (int row = trailing_number(control, "SpeedButton"))
        return tracks.SpeedButtonClick(row);
    if (int row = trailing_number(control, "Image"); row >= 1 && row <= form::kTrackRows)
        return tracks.ImageClick(row);

    static const std::map<std::string, void (Console::*)()> handlers = {
        {"Button1", &Console::Button1Click},     {"Button2", &Console::Button2Click},
        {"Button3", &Console::Button3Click},     {"Button4", &Console::Button4Click},
        {"Button5", &Console::Button5Click},     {"Button6", &Console::Button6Click},
        {"Button7", &Console::Button7Click},     {"Button8", &Console::Button8Click},
        {"Button9", &Console::Button9Click},     {"MenuItem1", &Console::MenuItem1Click},
        {"MenuItem3", &Console::MenuItem3Click}, {"MenuItem5", &Console::MenuItem5Click},
        {"MenuItem6", &Console::MenuItem6Click}, {"MenuItem7", &Console::MenuItem7Click},
        {"MenuItem8", &Console::MenuItem8Click}, {"MenuItem9", &Console::MenuItem9Click},
    };
    if (auto handler = handlers.find(control); handler != handlers.end())
        (this->*handler->second)();
}

void Console::select(const std::string& list, int itemIndex)
{
    if (!form.usable(list))
        return;
    form::ControlState& control = *form.find(list);
    if (control.kind != form::ControlKind::ComboBox || itemIndex < 0 ||
        itemIndex >= static_cast<int>(control.items.size()))
        return;
    control.itemIndex = itemIndex;
    if (list == "ComboBox1")
        settings.ComboBox1Change();
    else if (list == "ComboBox2")
        settings.ComboBox2Change();
    else if (list == "ComboBox4")
        show.ComboBox4Change();
    else if (list == "ComboBox5")
        settings.ComboBox5Change();
    else if (list == "ComboBox6")
        settings.ComboBox6Change();
    else if (list == "ComboBox8")
        tracks.ComboBox8Change();
}

void Console::setChecked(const std::string& checkBox, bool checked)
{
    if (form.usable(checkBox) && form.find(checkBox)->kind == form::ControlKind::CheckBox)
        form.find(checkBox)->checked = checked;
}

void Console::typeText(const std::string& edit, const std::string& text)
{
    if (form.usable(edit) && form.find(edit)->kind == form::ControlKind::Edit)
        form.find(edit)->text = text;
}

void Console::audioFileChosen(int row, const std::string& path)
{
    // The dialog may have been opened before a show started and locked the
    // sound-track rows: the choice then comes too late and is dropped.
    if (row < 1 || row > form::kTrackRows || !form.usable(std::string("SpeedButton") + std::to_string(row)))
        return;
    tracks.audioFileChosen(row, path);
}

void Console::publish()
{
    if (!publishedOnce_) {
        published_ = form.controls.all();
        publishedCaption_ = form.caption;
        publishedOnce_ = true;
        form.clearChanges();
        view.renderChanges(form, form::FormChanges::everything(form));
        return;
    }
    form::FormChanges changes;
    if (form.caption != publishedCaption_) {
        publishedCaption_ = form.caption;
        changes.caption = form.caption;
    }
    for (const std::string& name : form.changedControls()) {
        const form::ControlState& now = form.controls.find(name)->second;
        form::ControlState& shown = published_.find(name)->second;
        if (now == shown)
            continue;
        shown = now;
        changes.controls.emplace_back(name, now);
    }
    form.clearChanges();
    if (changes.empty())
        return;
    // In the order of the names, as the view would meet them in the form.
    std::sort(changes.controls.begin(), changes.controls.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    view.renderChanges(form, changes);
}

}  // namespace velmora::console
