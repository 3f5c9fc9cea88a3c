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
    metrics_.version = settings_.version;
    // What the counters held before this recorder came is not its to write.
    if (counters_) {
        lampMsFlushed_ = lampMsAtStart_ = counters_->lampMs(clock_.now());
        motorStepsFlushed_ = motorStepsAtStart_ = counters_->motorSteps();
        lampSwitchesFlushed_ = counters_->lampSwitches();
    }
    loop_.addTimer(flushTimer_);
    loop_.addTimer(metricsTimer_);
    flushTimer_.setEnabled(true);
    metricsTimer_.setEnabled(settings_.metricsFile.has_value());
    afterHandlerHook_ = loop_.addAfterEachHandler([this] { afterHandler(); });
    show_.setObserver(*this);
    writer_.nudge();  // opens the database now: a row left open is closed at once
    writeMetrics();
}

Recorder::~Recorder()
{
    show_.setObserver(show::no_show_observer());
    loop_.removeAfterEachHandler(afterHandlerHook_);
    loop_.removeTimer(flushTimer_);
    loop_.removeTimer(metricsTimer_);
    flushCounters();
}

void Recorder::engineStopped()
{
    presentationEnded(show::PresentationOutcome::Abandoned);
    flushCounters();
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
    const MetricsSnapshot now = metrics();
    const double currentHours = now.lampSecondsCurrent / 3600.0;
    const double warningHours = now.lampWarningSeconds / 3600.0;
    if (currentHours <= warningHours)
        return;
    lampWarned_ = true;
    char line[256];
    std::snprintf(line, sizeof line,
                  "the lamp has burnt %.0f hours of its rated %.0f (warning from %.0f hours): replace it, then "
                  "run 'viewer_stats lamp-replaced'",
                  currentHours, now.ratedLampSeconds / 3600.0, warningHours);
    settings_.say(line);
}

MetricsSnapshot Recorder::metrics() const
{
    MetricsSnapshot snapshot = metrics_;
    const StoredCounters base = writer_.stored().value_or(StoredCounters{});
    // What the database holds, what this console has handed to its writer
    // and the writer has not yet written, and what it has not handed over.
    const std::int64_t lampMsNow = counters_ ? counters_->lampMs(clock_.now()) : 0;
    const std::int64_t lampMsNotInDatabase = (lampMsNow - lampMsAtStart_) - base.lampMsWritten;
    const std::int64_t stepsNotInDatabase =
        (counters_ ? counters_->motorSteps() - motorStepsAtStart_ : 0) - base.motorStepsWritten;
    snapshot.lampOn = counters_ && counters_->lampOn();
    snapshot.lampSecondsCurrent = static_cast<double>(base.lampMsCurrent + lampMsNotInDatabase) / 1000.0;
    snapshot.lampSecondsLifetime = static_cast<double>(base.lampMsLifetime + lampMsNotInDatabase) / 1000.0;
    snapshot.motorSteps = base.motorSteps + stepsNotInDatabase;
    snapshot.ratedLampSeconds = base.ratedLampHours * 3600.0;
    snapshot.lampWarningSeconds = base.lampWarningHours * 3600.0;
    snapshot.databaseUsable = writer_.databaseUsable();
    snapshot.databasesReplaced = writer_.corruptReplaced();
    snapshot.recordsDropped = writer_.recordsDropped();
    return snapshot;
}

void Recorder::writeMetrics()
{
    stateChanged_ = false;
    if (settings_.metricsFile)
        writer_.replaceFile(*settings_.metricsFile, prometheus_text(metrics()));
}

void Recorder::setState(ShowState state)
{
    if (metrics_.state != state)
        stateChanged_ = true;
    metrics_.state = state;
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
    ++metrics_.presentations[{language_label(open_->language), name}];
    metrics_.durationSecondsSum += std::chrono::duration<double>(clock_.now() - open_->startedAt).count();
    ++metrics_.durationCount;
    open_.reset();
    if (metrics_.state == ShowState::Presenting)
        setState(ShowState::Waiting);
}

void Recorder::pressIgnored()
{
    const LocalHour local = local_hour(settings_.unixTimeMs());
    writer_.submit(PressIgnored{local.date, local.hour});
    ++metrics_.ignoredPresses;
}

void Recorder::fault(int code, const std::string& text)
{
    const std::int64_t now = settings_.unixTimeMs();
    writer_.submit(FaultMet{now, code, text});
    ++metrics_.faultsByCode[code];
    metrics_.lastFaultUnixSeconds = static_cast<double>(now) / 1000.0;
    stateChanged_ = true;
}

}  // namespace velmora::stats
