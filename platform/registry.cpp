#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr const char* kPathVariable = "KA_REGISTRY_FILE";
constexpr const char* kFileUnderConfig = "/kalvestra/registry";
// The file holds a few settings; anything far larger is not ours to load.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "%XX" for "%", control characters and the given specials.
std::string Escape(std::string_view text, std::string_view specials) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%' || specials.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text an escaped text stands for; a "%" without two hex digits stands for itself.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

constexpr std::string_view kKeySpecials = "]";
constexpr std::string_view kNameSpecials = "=[";

// One line of the file, as read.
struct Line {
  enum Kind { kSection, kValue, kOther } kind = kOther;
  std::string raw;   // the line as it stands in the file
  std::string key;   // kSection: the key
  std::string name;  // kValue: the name
  std::string value;  // kValue: the value
};

std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Line line;
    line.raw = text.substr(start, end - start);
    const std::string_view raw = line.raw;
    if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') {
      line.kind = Line::kSection;
      line.key = Unescape(raw.substr(1, raw.size() - 2));
    } else if (const size_t equals = raw.find('='); equals != std::string_view::npos && !raw.starts_with('[')) {
      line.kind = Line::kValue;
      line.name = Unescape(raw.substr(0, equals));
      line.value = Unescape(raw.substr(equals + 1));
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Where a value stands: its line, or where a new one goes.
struct Place {
  std::optional<size_t> valueLine;    // the value's line, when it is there
  std::optional<size_t> sectionEnd;  // one past the key's last value line, when the key is there
};

Place Find(const std::vector<Line>& lines, std::string_view key, std::string_view name) {
  Place place;
  bool inKey = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::kSection) {
      inKey = SameText(line.key, key);
      if (inKey && !place.sectionEnd) place.sectionEnd = i + 1;
    } else if (inKey && line.kind == Line::kValue) {
      place.sectionEnd = i + 1;
      if (SameText(line.name, name)) place.valueLine = i;
    }
  }
  return place;
}

// The whole file; nullopt when it cannot be read, empty when it does not exist.
std::optional<std::string> ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes) {
    text.emplace();
    char buffer[8192];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        text->append(buffer, static_cast<size_t>(got));
        if (static_cast<off_t>(text->size()) > kMaxFileBytes) {
          text.reset();
          break;
        }
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        text.reset();
        break;
      }
    }
  }
  close(fd);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Makes the folders above path (mode 0700: the values are the user's own).
bool MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes text as the new file: complete on disk before it replaces the old one.
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(fresh.c_str(), path.c_str()) != 0) {
    unlink(fresh.c_str());
    return false;
  }
  return true;
}

// Holds the writers' lock while it lives.
class WriterLock {
 public:
  explicit WriterLock(const std::string& path)
      : m_fd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (m_fd < 0) return;
    while (flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~WriterLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

}  // namespace

std::string RegistryFilePath() {
  const char* chosen = std::getenv(kPathVariable);
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  // Only an absolute XDG_CONFIG_HOME counts, as the base directory rules say.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + kFileUnderConfig;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config" + kFileUnderConfig;
  return std::string();
}

bool ReadRegistryString(const char* key, const char* name, std::string& value) {
  if (key == nullptr) return false;
  const std::string path = RegistryFilePath();
  if (path.empty()) return false;
  const std::optional<std::string> text = ReadWhole(path);
  if (!text) return false;
  const std::vector<Line> lines = ParseLines(*text);
  const Place place = Find(lines, key, name != nullptr ? name : "");
  if (!place.valueLine) return false;
  value = lines[*place.valueLine].value;
  return true;
}

bool WriteRegistryString(const char* key, const char* name, const char* value) {
  if (key == nullptr || value == nullptr) return false;
  const std::string path = RegistryFilePath();
  if (path.empty() || !MakeParentFolders(path)) return false;
  const WriterLock lock(path);
  if (!lock.Held()) return false;
  const std::optional<std::string> text = ReadWhole(path);
  if (!text) return false;
  std::vector<Line> lines = ParseLines(*text);
  const std::string valueName = name != nullptr ? name : "";
  const Place place = Find(lines, key, valueName);
  // A value written again keeps the name as it was first spelt.
  const std::string& shownName = place.valueLine ? lines[*place.valueLine].name : valueName;
  Line line;
  line.raw = Escape(shownName, kNameSpecials) + "=" + Escape(value, "");
  if (place.valueLine) {
    lines[*place.valueLine] = std::move(line);
  } else if (place.sectionEnd) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*place.sectionEnd), std::move(line));
  } else {
    Line section;
    section.raw = "[" + Escape(key, kKeySpecials) + "]";
    lines.push_back(std::move(section));
    lines.push_back(std::move(line));
  }
  std::string out;
  for (const Line& each : lines) {
    out += each.raw;
    out += '\n';
  }
  return ReplaceFile(path, out);
}

}  // namespace platform
