#pragma once
// The operator's console without its window: the form model, the shared
// variables, the two timers and the handlers of every subsystem, composed into
// one object that lives on the engine's thread.
//
// The window reports the operator's actions through click(), select(),
// setChecked(), typeText() and audioFileChosen(); the handlers keep the names
// of the controls and events they belong to.

#include "audio/audio_library.h"
#include "audio/player.h"
#include "audio/track_table_editor.h"
#include "config/settings.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "form/console_view.h"
#include "form/engine_context.h"
#include "form/form_model.h"
#include "form/help_commands.h"
#include "form/interface_languages.h"
#include "show/show_controller.h"
#include "show/viewer_operations.h"

#include <string>

namespace velmora::console {

// The composition of the subsystems: it builds them, wires the calls that go
// up a layer (a failed track load halts the show), runs the start-up chain
// and dispatches the operator's actions by control name.
class Console : public form::EngineContext {
public:
    Console(Clock& clock, EventLoop& loop, PortBinder bindPort, audio::AudioLibrary& audio, form::ConsoleView& view);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The window's creation: the whole start-up sequence.
    void FormCreate();

    // The operator's actions, by control name.
    void click(const std::string& control);
    void select(const std::string& list, int itemIndex);
    void setChecked(const std::string& checkBox, bool checked);
    void typeText(const std::string& edit, const std::string& text);
    void audioFileChosen(int row, const std::string& path);

    // The handlers behind the window's buttons and menu items.
    void Button1Click() { viewer.Button1Click(); }
    void Button2Click() { show.Button2Click(); }
    void Button3Click() { viewer.Button3Click(); }
    void Button4Click() { viewer.Button4Click(); }
    void Button5Click() { show.Button5Click(); }
    void Button6Click() { show.Button6Click(); }
    void Button7Click() { player.Button7Click(); }
    void Button8Click() { viewer.Button8Click(); }
    void Button9Click() { show.Button9Click(); }
    void MenuItem1Click() { settings.MenuItem1Click(); }
    void MenuItem3Click() { settings.MenuItem3Click(); }
    void MenuItem5Click() { help.MenuItem5Click(); }
    void MenuItem6Click() { help.MenuItem6Click(); }
    void MenuItem7Click() { help.MenuItem7Click(); }
    void MenuItem8Click() { languages.MenuItem8Click(); }
    void MenuItem9Click() { languages.MenuItem9Click(); }

    // Hands the view what a handler changed in the form: the controls it was
    // handed out for writing that differ from what the view was last given,
    // and the caption. Nothing when nothing changed; everything the first time.
    void publish();

    audio::AudioLibrary& audioLibrary;

    // In the order they are built: each gets the siblings it calls.
    form::InterfaceLanguages languages;
    form::HelpCommands help;
    audio::Player player;
    audio::TrackTableEditor tracks;
    config::Settings settings;
    show::ViewerOperations viewer;
    show::ShowController show;

private:
    // The calls that go up a layer, through the callbacks of the lower one.
    void wireCallbacks();

    // What the view was last given, to leave out a control that was handed
    // out for writing but kept its state.
    form::ControlMap published_;
    std::string publishedCaption_;
    bool publishedOnce_ = false;
};

}  // namespace velmora::console
