/*
 * Turns a log record into one line of text, either through a fixed printf format or by joining the
 * texts of components parsed from a pattern. LayoutPattern parses once, in its constructor, into
 * an ordered list of components; its Format then asks them in turn for their text and copies it
 * into the caller's buffer. For a positive size, both layouts and FormatLogLine cut the line to
 * size - 1 characters, terminate it and answer the length really written, so a caller can pass
 * that length straight on.
 */
#include "ka_log_layout.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ka_log.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// snprintf that answers what it really wrote: the whole text, or size - 1 when it was cut.
[[gnu::format(printf, 3, 4)]] int FormatCut(char* buffer, int size, const char* fmt, ...) {
  if (size <= 0) return 0;
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(buffer, static_cast<size_t>(size), fmt, args);
  va_end(args);
  // A negative answer means an encoding error, after which the buffer's content cannot be relied
  // on; an empty text keeps it terminated.
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf answers the length the whole text would have had. With size 8 and a text of 20
  // characters n is 20, but the buffer holds 7 characters and the terminator, so the answer is 7.
  return n < size ? n : size - 1;
}

// Every component's text lives in a buffer of the calling thread, so two threads formatting at
// once never see each other's text; the sizes cut the texts as the line format expects.
class ComponentDate : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override {
    thread_local char text[40];
    KaDateTime t(record.time);
    FormatCut(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
  }
};

class ComponentTime : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override {
    thread_local char text[40];
    KaDateTime t(record.time);
    FormatCut(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
  }
};

class ComponentDateTime : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override {
    thread_local char text[40];
    KaDateTime t(record.time);
    FormatCut(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
              t.second);
    return text;
  }
};

class ComponentSecond : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override {
    thread_local char text[20];
    FormatCut(text, sizeof text, "%u", record.time);
    return text;
  }
};

class ComponentMsg : public KaLogOutput::LayoutPattern::Component {
 public:
  // Hands out the record's own pointer, so the message is cut only by the room left in the line,
  // not by a component buffer.
  const char* Append(const KaLogRecord& record) override { return record.message; }
};

class ComponentCategory : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override { return record.category; }
};

class ComponentPosition : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override {
    thread_local char text[120];
    // The cut takes the end of the text, so a path of 119 characters or more leaves no room for
    // the line number.
    FormatCut(text, sizeof text, "%s:%d", record.file, record.line);
    return text;
  }
};

class ComponentPriority : public KaLogOutput::LayoutPattern::Component {
 public:
  const char* Append(const KaLogRecord& record) override { return PriorityName(record.priority); }
};

// Literal text between placeholders, and ":(" for a placeholder letter the layout does not know.
class ComponentString : public KaLogOutput::LayoutPattern::Component {
 public:
  ComponentString(const char* text, int length) { m_text.Append(text, length); }
  explicit ComponentString(const char* text) : m_text(text) {}
  const char* Append(const KaLogRecord&) override { return m_text.c_str(); }

 private:
  KaStr m_text;
};

// The caller owns the new component. Letters are case-sensitive: 't' is the time alone, 'T' the
// date and the time.
KaLogOutput::LayoutPattern::Component* MakeComponent(char letter) {
  switch (letter) {
    case 'd':
      return new ComponentDate;
    case 't':
      return new ComponentTime;
    case 'T':
      return new ComponentDateTime;
    case 's':
      return new ComponentSecond;
    case 'm':
      return new ComponentMsg;
    case 'c':
      return new ComponentCategory;
    case 'f':
      return new ComponentPosition;
    case 'p':
      return new ComponentPriority;
    default:
      return new ComponentString(":(");
  }
}

}  // namespace

int KaLogOutput::LayoutBase::Format(const KaLogRecord& record, char* buffer, int size) {
  KaDateTime t(record.time);
  return FormatCut(buffer, size, "[%04d%02d%02d %02d:%02d:%02d %s %s] %s", t.year, t.month, t.day, t.hour,
                   t.minute, t.second, PriorityName(record.priority), record.category, record.message);
}

int FormatLogLine(const KaLogRecord& record, char* buffer, int size) {
  KaDateTime t(record.time);
  return FormatCut(buffer, size, "[%04d%02d%02d %02d:%02d:%02d %s %s %s:%d] %s", t.year, t.month, t.day,
                   t.hour, t.minute, t.second, PriorityName(record.priority), record.category, record.file,
                   record.line, record.message);
}

// For "%d: %m" the loop adds a date component and sets start to 2, steps over ": ", then at i = 4
// adds that text (offset 2, length 2) and a message component. It ends with start = 6 = n, so no
// tail is added.
KaLogOutput::LayoutPattern::LayoutPattern(const char* pattern) {
  if (!pattern) return;
  const int n = static_cast<int>(strlen(pattern));
  int start = 0;  // first character of the literal text not yet taken
  int i = 0;
  while (i < n) {
    // A '%' without a letter after it counts as literal text and is picked up by the tail below.
    if (pattern[i] != '%' || i + 1 >= n) {
      ++i;
      continue;
    }
    if (start < i) m_components.emplace_back(new ComponentString(pattern + start, i - start));
    m_components.emplace_back(MakeComponent(pattern[i + 1]));
    i += 2;
    start = i;
  }
  if (start < n) m_components.emplace_back(new ComponentString(pattern + start, n - start));
}

int KaLogOutput::LayoutPattern::Format(const KaLogRecord& record, char* buffer, int size) {
  if (size <= 0) return 0;
  int length = 0;
  for (SmartPtr<Component>& component : m_components) {
    const char* text = component->Append(record);
    // Cannot go negative, because the loop stops once length reaches size - 1; the byte kept back
    // is for the terminator.
    int room = size - 1 - length;
    // strnlen looks no further than the room left, so a long message is not scanned to its end.
    int take = static_cast<int>(strnlen(text, static_cast<size_t>(room)));
    // The copy must happen before the next Append: components of one class share a buffer per
    // thread, so a second "%d" overwrites the text of the first.
    memcpy(buffer + length, text, static_cast<size_t>(take));
    length += take;
    if (length == size - 1) break;
  }
  buffer[length] = '\0';
  return length;
}

}  // namespace ka_base
