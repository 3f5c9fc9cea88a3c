#pragma once
// The change moments of a mode-C track as the change-moment editor edits
// them: one marker for each of rows 2..n-1, in order on the track, moved,
// nudged, typed, added and deleted with undo and redo; and Audacity's label
// files, so that moments placed in an audio editor come in and go out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::show {

// What the editor opens: the column's track (row 1) and the cells of rows
// 2..n-1 as the table holds them.
struct ChangeMomentSheet {
    int column = 1;
    int slideCount = 0;
    std::string trackPath;  // empty: nothing to edit
    std::vector<std::string> momentCells;
};

// The moments of `cells` that read as moments, in order; a cell that holds
// none (empty, a file name) gives no marker.
std::vector<double> moments_from_cells(const std::vector<std::string>& cells);

class ChangeMomentEdit {
public:
    // `capacity` markers at most (n-2); the moments are put in order and
    // onto the track [0, trackSeconds], and any beyond the capacity dropped.
    ChangeMomentEdit(double trackSeconds, int capacity, std::vector<double> moments);

    const std::vector<double>& moments() const { return moments_; }
    double trackSeconds() const { return trackSeconds_; }
    int capacity() const { return capacity_; }
    // Every row 2..n-1 has its moment: what OK needs.
    bool complete() const { return int(moments_.size()) == capacity_; }
    // The slide a marker brings: the first marker brings slide 2.
    static int slideOf(int index) { return index + 2; }

    // Each verb is one step to undo when it changed something, and says so.
    // A marker stays between its neighbours and on the track.
    bool move(int index, double seconds);
    bool nudge(int index, double deltaSeconds) { return valid(index) && move(index, moments_[index] + deltaSeconds); }
    // A new marker at `seconds`; its index, or nothing when every row has one.
    std::optional<int> add(double seconds);
    bool remove(int index);
    // All markers at once (an imported label file); false when they do not
    // fit the capacity, and nothing changes.
    bool replaceAll(std::vector<double> moments);

    // A drag is one step to undo however often it moves the marker.
    void beginDrag();
    void dragTo(int index, double seconds);
    void endDrag();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool undo();
    bool redo();

private:
    bool valid(int index) const { return index >= 0 && index < int(moments_.size()); }
    double clampedFor(int index, double seconds) const;
    // Records the moments as they are now, for undo, before a change.
    void remember();

    double trackSeconds_;
    int capacity_;
    std::vector<double> moments_;
    std::vector<std::vector<double>> undo_;
    std::vector<std::vector<double>> redo_;
    bool dragging_ = false;
};

// A time as the operator types it: seconds ("12.5", also with a comma,
// "12,5") or minutes and seconds ("1:02.5"); nothing for anything else.
std::optional<double> parse_typed_seconds(std::string_view text);

// An Audacity label file: a line per marker, "start<TAB>end<TAB>text" in
// seconds with a point, the text being the slide's number.
std::string audacity_labels(const std::vector<double>& moments);

struct LabelError {
    enum class Kind {
        NoStartTime,     // the first field is no time in seconds
        NoEndTime,       // the second field is missing or no time
        EndBeforeStart,  // a label that ends before it starts
    };
    int line = 0;  // from 1
    Kind kind = Kind::NoStartTime;
};

struct LabelReading {
    std::vector<double> moments;  // the labels' starts, in order
    std::optional<LabelError> error;
};

// Reads a label file: CR LF or LF lines, empty lines and the frequency
// lines of spectral labels (starting with a backslash) skipped. The first
// bad line stops the reading with its error.
LabelReading read_audacity_labels(std::string_view text);

}  // namespace velmora::show
