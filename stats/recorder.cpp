#include "stats/recorder.h"

#include "stats/local_time.h"

#include <cstdio>
#include <iostream>

namespace velmora::stats {

namespace {

const char* outcome_name(show::PresentationOutcome outcome)
{
    switch (outcome) {
    case show::PresentationOutcome::Completed:
        return "completed";
    case show::PresentationOutcome::Abandoned:
        return "abandoned";
    case show::PresentationOutcome::Fault:
        return "fault";
    }
    return "abandoned";
}

const char* fault_source_name(show::FaultSource source)
{
    switch (source) {
    case show::FaultSource::Audio:
        return "audio";
    case show::FaultSource::Port:
        return "port";
    case show::FaultSource::Drum:
        return "drum";
    }
    return "audio";
}

std::string language_label(const std::optional<int>& language)
{
    return language ? std::to_string(*language) : "none";
}

RecorderSettings with_defaults(RecorderSettings settings)
{
    if (!settings.unixTimeMs)
        settings.unixTimeMs = unix_time_ms;
    if (!settings.say)
        settings.say = [](const std::string& line) { std::cerr << "Velmora_viewer: " << line << '\n'; };
    return settings;
}

}  // namespace

Recorder::Recorder(Clock& clock, EventLoop& loop, show::ShowController& show,
                   std::shared_ptr<device::LampMotorCounters> counters, RecorderSettings settings)
    : clock_(clock),
      loop_(loop),
      show_(show),
      counters_(std::move(counters)),
      settings_(with_defaults(std::move(settings))),
      writer_(std::make_unique<RecordStore>(settings_.database, clock, settings_.say, settings_.retryEvery,
                                            settings_.busyTimeoutMs, settings_.unixTimeMs),
              settings_.say),
      flushTimer_(clock, static_cast<int>(settings_.flushEvery.count()), [this] { flushCounters(); }),
      metricsTimer_(clock, static_cast<int>(settings_.metricsEvery.count()), [this] { writeMetrics(); })
{
    startedMs_ = settings_.unixTimeMs();
    writer_.submit(RunStarted{startedMs_});
    // What the counters held before this recorder came is not its to write.
    if (counters_) {
        lampMsFlushed_ = counters_->lampMs(clock_.now());
        motorStepsFlushed_ = counters_->motorSteps();
        lampSwitchesFlushed_ = counters_->lampSwitches();
    }
    loop_.addTimer(flushTimer_);
    loop_.addTimer(metricsTimer_);
    flushTimer_.setEnabled(true);
    metricsTimer_.setEnabled(settings_.metricsFile.has_value());
    afterHandlerHook_ = loop_.addAfterEachHandler([this] { afterHandler(); });
    show_.addObserver(*this);
    // The database is opened at once (a row left open is closed then), and
    // the metrics are made from it once it has been read.
    writeMetrics();
}

Recorder::~Recorder()
{
    show_.removeObserver(*this);
    loop_.removeAfterEachHandler(afterHandlerHook_);
    loop_.removeTimer(flushTimer_);
    loop_.removeTimer(metricsTimer_);
    flushCounters();
}

void Recorder::engineStopped()
{
    presentationEnded(show::PresentationOutcome::Abandoned);
    setState(ShowState::Stopped);
    flushCounters();
    writer_.submit(RunEnded{settings_.unixTimeMs()});
    writeMetrics();
}

void Recorder::waitUntilWritten()
{
    flushCounters();
    writer_.waitUntilIdle();
}

void Recorder::afterHandler()
{
    if (counters_ && counters_->lampSwitches() != lampSwitchesFlushed_)
        flushCounters();
    if (stateChanged_)
        writeMetrics();
}

void Recorder::flushCounters()
{
    if (counters_) {
        const std::int64_t lampMs = counters_->lampMs(clock_.now());
        const std::int64_t motorSteps = counters_->motorSteps();
        lampSwitchesFlushed_ = counters_->lampSwitches();
        writer_.submit(CounterDeltas{lampMs - lampMsFlushed_, motorSteps - motorStepsFlushed_});
        lampMsFlushed_ = lampMs;
        motorStepsFlushed_ = motorSteps;
    } else {
        writer_.nudge();  // a new attempt at a database that failed, when due
    }
    warnAboutTheLampOnce();
}

void Recorder::warnAboutTheLampOnce()
{
    // Only once the database has told the current lamp's time and the
    // threshold.
    if (lampWarned_ || !writer_.stored())
        return;
    const std::optional<RecordedFigures> now = metrics().recorded;
    if (!now)
        return;
    const double currentHours = now->lampSecondsCurrent / 3600.0;
    const double warningHours = now->lampWarningSeconds / 3600.0;
    if (currentHours <= warningHours)
        return;
    lampWarned_ = true;
    char line[256];
    std::snprintf(line, sizeof line,
                  "the lamp has burnt %.0f hours of its rated %.0f (warning from %.0f hours): replace it, then "
                  "run 'viewer_stats lamp-replaced'",
                  currentHours, now->ratedLampSeconds / 3600.0, warningHours);
    settings_.say(line);
}

Recorder::EngineFigures Recorder::engineFigures() const
{
    EngineFigures figures;
    figures.version = settings_.version;
    figures.startedMs = startedMs_;
    figures.state = state_;
    figures.portOk = portOk_;
    figures.lampOn = counters_ && counters_->lampOn();
    figures.schedule = schedule_;
    return figures;
}

MetricsSnapshot Recorder::snapshot(const EngineFigures& engine, const WriterStatus& writer)
{
    MetricsSnapshot snapshot;
    snapshot.version = engine.version;
    snapshot.startUnixSeconds = static_cast<double>(engine.startedMs) / 1000.0;
    snapshot.state = engine.state;
    snapshot.portOk = engine.portOk;
    snapshot.lampOn = engine.lampOn;
    snapshot.databaseUsable = writer.databaseUsable;
    snapshot.databasesReplaced = writer.corruptReplaced;
    snapshot.recordsHeld = static_cast<std::int64_t>(writer.recordsHeld);
    snapshot.recordsDropped = writer.recordsDropped;
    if (engine.schedule) {
        snapshot.scheduleOpen = engine.schedule->open;
        if (engine.schedule->nextChangeUnixMs)
            snapshot.nextScheduleChangeUnixSeconds = static_cast<double>(*engine.schedule->nextChangeUnixMs) / 1000.0;
    }
    if (!writer.stored)
        return snapshot;
    // The counters as the database holds them, committed: a crash or a power
    // cut loses what was not yet written, and a counter written higher than
    // that would go down at the next start (Prometheus would take it for a
    // reset and count the lamp's whole life again). They lag at most one
    // flush period behind the port.
    const StoredCounters& base = *writer.stored;
    RecordedFigures& r = snapshot.recorded.emplace();
    r.lampSecondsCurrent = static_cast<double>(base.lampMsCurrent) / 1000.0;
    r.lampSecondsLifetime = static_cast<double>(base.lampMsLifetime) / 1000.0;
    r.motorSteps = base.motorSteps;
    r.ratedLampSeconds = base.ratedLampHours * 3600.0;
    r.lampWarningSeconds = base.lampWarningHours * 3600.0;
    const StoredTotals& totals = base.totals;
    for (const auto& [key, count] : totals.presentations)
        r.presentations[{language_label(key.first == 0 ? std::nullopt : std::optional<int>(key.first)), key.second}] +=
            count;
    r.durationSecondsSum = static_cast<double>(totals.timedMs) / 1000.0;
    r.durationCount = totals.timedPresentations;
    if (totals.lastPresentationStartMs)
        r.lastPresentationStartUnixSeconds = static_cast<double>(*totals.lastPresentationStartMs) / 1000.0;
    r.ignoredPresses = totals.ignoredPresses;
    r.faults = totals.faults;
    if (totals.lastFaultMs)
        r.lastFaultUnixSeconds = static_cast<double>(*totals.lastFaultMs) / 1000.0;
    return snapshot;
}

MetricsSnapshot Recorder::metrics() const
{
    return snapshot(engineFigures(), writer_.status());
}

void Recorder::writeMetrics()
{
    stateChanged_ = false;
    if (!settings_.metricsFile)
        return;
    // Made on the writer's thread once the records before it are written.
    writer_.replaceFile(*settings_.metricsFile, [engine = engineFigures()](const WriterStatus& writer) {
        return prometheus_text(snapshot(engine, writer));
    });
}

void Recorder::setState(ShowState state)
{
    if (state_ != state)
        stateChanged_ = true;
    state_ = state;
    // The show serves visitors while it waits for them or presents.
    const bool running = state == ShowState::Waiting || state == ShowState::Presenting;
    if (running != showRunning_)
        writer_.submit(ShowRunning{settings_.unixTimeMs(), running});
    showRunning_ = running;
}

void Recorder::showStarted()
{
    setState(ShowState::Waiting);
}

void Recorder::showStopped()
{
    setState(ShowState::Stopped);
}

void Recorder::showHalted()
{
    setState(ShowState::Halted);
}

void Recorder::presentationStarted(show::Mode mode, std::optional<int> language, int slidesInDrum)
{
    presentationEnded(show::PresentationOutcome::Abandoned);
    const std::int64_t now = settings_.unixTimeMs();
    const LocalHour local = local_hour(now);
    open_ = OpenPresentation{nextId_++, clock_.now(), language, 0};
    const int modeIndex = static_cast<int>(mode);  // 1..4: a presentation runs in a mode
    const char modeLetter = modeIndex >= 1 && modeIndex <= 4 ? "ABCD"[modeIndex - 1] : 'A';
    writer_.submit(PresentationOpened{open_->id, now, local.date, local.hour, modeLetter, language, slidesInDrum});
    setState(ShowState::Presenting);
}

void Recorder::languageChanged(int language)
{
    if (open_)
        open_->language = language;
}

void Recorder::slideShown()
{
    if (open_)
        ++open_->slidesShown;
}

void Recorder::presentationEnded(show::PresentationOutcome outcome)
{
    if (!open_)
        return;
    const char* name = outcome_name(outcome);
    writer_.submit(PresentationClosed{open_->id, settings_.unixTimeMs(), name, open_->language, open_->slidesShown});
    ++presentationsEnded_;
    stateChanged_ = true;
    open_.reset();
    if (state_ == ShowState::Presenting)
        setState(ShowState::Waiting);
}

void Recorder::pressIgnored()
{
    const LocalHour local = local_hour(settings_.unixTimeMs());
    writer_.submit(PressIgnored{local.date, local.hour});
}

void Recorder::fault(show::FaultSource source, int code, const std::string& text)
{
    writer_.submit(FaultMet{settings_.unixTimeMs(), fault_source_name(source), code, text});
    stateChanged_ = true;
}

void Recorder::scheduleChanged(std::optional<ScheduleStatus> status)
{
    if (status == schedule_)
        return;
    schedule_ = status;
    // The scheduler may tell it outside a handler (before the loop runs):
    // written now rather than after the next handler.
    writeMetrics();
}

void Recorder::portStatus(bool answers)
{
    if (portOk_ != answers)
        stateChanged_ = true;
    portOk_ = answers;
}

}  // namespace velmora::stats
