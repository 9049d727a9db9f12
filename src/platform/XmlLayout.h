#pragma once
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/EventPump.h"

namespace tarn {

class EventLoop;
class ReplacingFile;

// The qbXML layout the logs and the folder transport share (one element per
// line, three blanks per level), as text or as a response file. The layout
// is a plain splitter on "<" with a few fixed rules, not an XML parser; odd
// input gives an odd layout, never an error.
//
// A long layout lets pending events run, at most once per EventsEvery of its
// own work, so a large response neither freezes the loop nor pays for an
// event pass per element. Handlers run then may start another layout.
class XmlLayout {
public:
    static constexpr Milliseconds EventsEvery{10};

    explicit XmlLayout(EventLoop& loop);

    // Replaces sXML by its layout, every line ended by CR LF. Line breaks of
    // the input (CR LF, then lone LF) are dropped first.
    void FormatXML(std::string& sXML);
    // Writes the layout of sXML to the file, replacing it as a whole: the
    // text goes to a hidden file beside it that is renamed over it when
    // complete, so a reader never sees half a response. Only LF characters are
    // dropped (sXML loses them), lone CR stay. Nothing is written, and nothing
    // reported, when the folder cannot be written; the answer says whether
    // the file was written.
    bool WriteXML(std::string& sXML, const std::string& sFileName);
    // The same into a replacing file opened before (ReplacingFile::IsOpen
    // false: nothing is written, and the answer is false).
    bool WriteXML(std::string& sXML, ReplacingFile& file);
private:
    // Lays out text that has already lost its line breaks: each line, with
    // its CR LF, is written into sink.Room(size), then sink.LineDone() called.
    template <typename Sink>
    void Layout(std::string_view text, Sink& sink);
    // Runs pending events once EventsEvery has passed since they last ran;
    // `done` counts the pieces laid out so far.
    void LetEventsRun(size_t done, MonoTime& nextEvents);

    EventPump pump_;
};

}  // namespace tarn
