/* The yardstick for a numbering pass: the least a program can do to number a folder by name.
 *
 *   bare_rename_loop number FOLDER            readdir, sort by name, rename each file to
 *                                             "NNN_name", one fsync of the folder
 *   bare_rename_loop number FOLDER LOGFILE    the same, plus per file what a careful pass does:
 *                                             an existence test of the file and of its new
 *                                             name, and one log line with its own open, append
 *                                             and close, written before the rename
 *   bare_rename_loop number-by-date FOLDER LOGFILE
 *                                             the same with per-file steps, in the order of
 *                                             the files' dates modified (one stat each)
 *   bare_rename_loop generate FOLDER COUNT    creates COUNT empty files with varied dates
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int CompareNames(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

struct Dated {
  char* name;
  time_t written;
};

static int CompareDates(const void* a, const void* b) {
  const struct Dated* x = a;
  const struct Dated* y = b;
  if (x->written != y->written) {
    return x->written < y->written ? -1 : 1;
  }
  return strcmp(x->name, y->name);
}

/* Orders names by their files' dates modified, names breaking ties. */
static int SortByDate(const char* folder, char** names, size_t count) {
  struct Dated* dated = malloc(count * sizeof *dated);
  char path[8192];
  struct stat info;
  for (size_t i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/%s", folder, names[i]);
    if (stat(path, &info) != 0) {
      perror(path);
      free(dated);
      return 1;
    }
    dated[i].name = names[i];
    dated[i].written = info.st_mtime;
  }
  qsort(dated, count, sizeof *dated, CompareDates);
  for (size_t i = 0; i < count; ++i) {
    names[i] = dated[i].name;
  }
  free(dated);
  return 0;
}

static int Digits(size_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

static void LogLine(const char* logFile, const char* from, const char* to) {
  struct timespec now;
  struct tm local;
  char line[8192];
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  const int length =
      snprintf(line, sizeof line, "%02d%02d%02d %02d:%02d:%02d:%03ld RenumberFile: %s to %s\r\n",
               local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec, now.tv_nsec / 1000000, from, to);
  const int fd = open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, line, (size_t)length) < 0) {
      perror("log");
    }
    close(fd);
  }
}

static int Number(const char* folder, const char* logFile, int byDate) {
  DIR* dir = opendir(folder);
  if (dir == NULL) {
    perror(folder);
    return 1;
  }
  size_t count = 0, capacity = 1024;
  char** names = malloc(capacity * sizeof *names);
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_type == DT_DIR) {
      continue;
    }
    if (count == capacity) {
      capacity *= 2;
      names = realloc(names, capacity * sizeof *names);
    }
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);
  if (byDate) {
    if (SortByDate(folder, names, count) != 0) {
      return 1;
    }
  } else {
    qsort(names, count, sizeof *names, CompareNames);
  }

  const int width = Digits(count);
  char from[8192], to[8192];
  struct stat info;
  for (size_t i = 0; i < count; ++i) {
    if (snprintf(from, sizeof from, "%s/%s", folder, names[i]) >= (int)sizeof from ||
        snprintf(to, sizeof to, "%s/%0*zu_%s", folder, width, i + 1, names[i]) >= (int)sizeof to) {
      fprintf(stderr, "%s: path too long\n", names[i]);
      return 1;
    }
    if (logFile != NULL) {
      if (stat(from, &info) != 0 || stat(to, &info) == 0) {
        continue;
      }
      LogLine(logFile, from, to);
    }
    if (rename(from, to) != 0) {
      perror(from);
      return 1;
    }
    free(names[i]);
  }
  free(names);
  const int fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) {
    perror(folder);
    return 1;
  }
  close(fd);
  return 0;
}

static int Generate(const char* folder, long count) {
  char path[8192];
  for (long i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/picture %06ld.jpg", folder, i);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      perror(path);
      return 1;
    }
    /* Dates out of name order, so a pass by date really reorders. */
    const time_t written = 1244128475 + (time_t)((i * 7919) % count) * 60;
    const struct timespec times[2] = {{written, 0}, {written, 0}};
    futimens(fd, times);
    close(fd);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "number") == 0) {
    return Number(argv[2], argc >= 4 ? argv[3] : NULL, 0);
  }
  if (argc == 4 && strcmp(argv[1], "number-by-date") == 0) {
    return Number(argv[2], argv[3], 1);
  }
  if (argc == 4 && strcmp(argv[1], "generate") == 0) {
    return Generate(argv[2], atol(argv[3]));
  }
  fprintf(stderr,
          "usage: %s number FOLDER [LOGFILE] | number-by-date FOLDER LOGFILE | "
          "generate FOLDER COUNT\n",
          argv[0]);
  return 2;
}
