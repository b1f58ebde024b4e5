#include "driver/history.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kDefaultSize = 50;

// Slot i holds an entry iff i < slots.size(): slots fill in order and are
// overwritten after the first wrap, so a huge ring size allocates nothing ahead.
struct HistoryRing {
  int size = -1;  // -1: not read from the environment yet
  std::vector<std::string> slots;
  int insert = 0;
  long long wraps = 0;
  int browse = 0;
  bool enabled = false;
  bool replaying = false;
  long long recall = 0;
  long long replay_last = 0;
  bool loaded = false;
  int loaded_lines = 0;
};
HistoryRing ring;

// "%d" of an environment variable; false when it is unset or does not start with a number.
bool env_int(const char* name, int* value) {
  const char* text = getenv(name);
  return text && sscanf(text, "%d", value) == 1;
}

int ring_size() {
  if (ring.size < 0) {
    int n;
    ring.size = env_int("KIVO_HISTSIZE", &n) && n >= 0 ? n : kDefaultSize;
  }
  return ring.size;
}

int stored() { return static_cast<int>(ring.slots.size()); }

long long entry_number(int slot) {
  const long long size = ring_size();
  return (slot < ring.insert ? ring.wraps : ring.wraps - 1) * size + slot + 1;
}

// Slot of the oldest entry: the insert point once the ring has wrapped.
int oldest_slot() { return ring.wraps > 0 && stored() == ring_size() ? ring.insert : 0; }

// "!N" (kind 1) or "!N:M" (kind 2) with N, M plain decimal numbers; trailing blanks allowed.
int parse_recall(const std::string& line, long long* first, long long* last) {
  const char* p = line.c_str() + 1;
  auto number = [&p](long long* v) {
    if (*p < '0' || *p > '9') return false;
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > INT_MAX) return false;
    }
    *v = n;
    return true;
  };
  auto rest_blank = [&p]() {
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    return *p == '\0';
  };
  if (!number(first)) return 0;
  if (*p != ':') return rest_blank() ? 1 : 0;
  ++p;
  if (!number(last) || !rest_blank()) return 0;
  return 2;
}

// The entry numbered n, the number taken modulo the ring size (0: the last slot);
// empty when that slot holds nothing.
std::string entry_by_number(long long n) {
  const int size = ring_size();
  if (size == 0) return "";
  long long m = n % size;
  int slot = static_cast<int>(m == 0 ? size - 1 : m - 1);
  return slot < stored() ? ring.slots[slot] : "";
}

void store(const std::string& line) {
  const int size = ring_size();
  if (size == 0) return;
  if (ring.insert < stored()) {
    ring.slots[ring.insert] = line;
  } else {
    ring.slots.push_back(line);
  }
  if (++ring.insert == size) {
    ring.insert = 0;
    ++ring.wraps;
  }
}

// The recall step: the line becomes the entry of the recall number, shown on
// standard error; a running replay moves on to its next number or ends.
void recall_into(std::string* line) {
  *line = entry_by_number(ring.recall);
  fprintf(stderr, "%s\n", line->c_str());
  if (ring.replaying) {
    if (ring.recall >= ring.replay_last) {
      ring.replaying = false;
    } else {
      ++ring.recall;
    }
  }
}

void save_at_exit() { history_save(); }
}  // namespace

void history_enable() { ring.enabled = true; }

void history_add(std::string* line) {
  if (!ring.replaying && ring.enabled) {
    if (line->empty()) return;
    if ((*line)[0] == '!') {
      long long first = 0, last = 0;
      switch (parse_recall(*line, &first, &last)) {
        case 1:
          ring.recall = first;
          recall_into(line);
          break;
        case 2:
          if (first >= 1 && first <= last) {
            ring.recall = first;
            ring.replay_last = last;
            ring.replaying = true;
            recall_into(line);
          }
          break;
        default: break;
      }
    }
  }
  if (line->empty()) return;  // an empty slot recalled: nothing to run or keep
  store(*line);
}

bool history_replay_next(std::string* line) {
  if (!ring.replaying) return false;
  recall_into(line);
  if (!line->empty()) store(*line);
  return true;
}

void history_browse_reset() { ring.browse = ring.insert; }

bool history_browse_prev(std::string* line) {
  if (stored() == 0) return false;
  int b = ring.browse == 0 ? stored() - 1 : ring.browse - 1;
  if (b >= stored()) return false;
  ring.browse = b;
  *line = ring.slots[b];
  return true;
}

bool history_browse_next(std::string* line) {
  if (stored() == 0) return false;
  int b = ring.browse + 1 >= stored() ? 0 : ring.browse + 1;
  ring.browse = b;
  *line = ring.slots[b];
  return true;
}

std::string history_listing() {
  std::string out;
  const int n = stored();
  const int start = oldest_slot();
  for (int k = 0; k < n; ++k) {
    int slot = (start + k) % n;
    char head[40];
    snprintf(head, sizeof head, "   %2lld  ", entry_number(slot));
    out += head;
    out += ring.slots[slot];
    out += '\n';
  }
  return out;
}

namespace {
std::string history_file() {
  const char* name = getenv("KIVO_HISTFILE");
  return name ? name : "_kivo.his";
}
}  // namespace

int history_load_once() {
  if (ring.loaded) return ring.loaded_lines;
  ring.loaded = true;
  atexit(save_at_exit);
  FILE* f = fopen(history_file().c_str(), "r");
  if (!f) return 0;
  const int size = ring_size();
  int count = 0;
  std::string line;
  // Whole lines, however long: the editor accepts lines of any length.
  for (int c; count < size;) {
    line.clear();
    while ((c = getc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) break;
    history_add(&line);
    ++count;
    if (c == EOF) break;
  }
  fclose(f);
  ring.loaded_lines = count;
  return count;
}

void history_save() {
  const int n = stored();
  if (n == 0) return;
  const int size = ring_size();
  int limit;
  if (!env_int("KIVO_HISTFILESIZE", &limit) || limit < 0 || limit > size) limit = size;
  FILE* f = fopen(history_file().c_str(), "w");
  if (!f) return;
  const int start = oldest_slot();
  for (int k = n - (limit < n ? limit : n); k < n; ++k) {
    const std::string& text = ring.slots[(start + k) % n];
    if (text.compare(0, 4, "quit") == 0 || text.compare(0, 4, "exit") == 0) continue;
    fprintf(f, "%s\n", text.c_str());
  }
  fclose(f);
}
