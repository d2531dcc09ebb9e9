/* The yardstick for a "Picture" numbering pass: the least a program can do to number a folder
 * of JPEG files by the date their pictures were taken.
 *
 *   bare_picture_loop number FOLDER LOGFILE   readdir; for each file: one stat for its date
 *                                             modified, the key of files without a capture
 *                                             date; for each .jpg: open, read its first
 *                                             64 KiB, find DateTimeOriginal, close; sort by
 *                                             the keys; rename each file to "NNN_name"; one
 *                                             fsync of the folder. Per file it also does what
 *                                             a careful pass does: two log lines for the
 *                                             picture and one for the rename, each with its
 *                                             own open, append and close, and an existence
 *                                             test of the file and of its new name.
 *   bare_picture_loop number-unkeyed FOLDER LOGFILE
 *                                             the same without the date-modified stat: files
 *                                             without a capture date sort first, by name (the
 *                                             yardstick before the date key was counted)
 *   bare_picture_loop generate FOLDER COUNT TEMPLATE
 *                                             COUNT copies of the JPEG TEMPLATE, each with its
 *                                             own capture date (every occurrence of the
 *                                             template's DateTimeOriginal text replaced), named
 *                                             out of date order and modified in the opposite
 *                                             order of their capture dates
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kHead = 64 * 1024, kDateLength = 19 };

struct Picture {
  char* name;
  char key[kDateLength + 1];
};

static unsigned Get16(const unsigned char* p, int big) {
  return big ? (unsigned)(p[0] << 8 | p[1]) : (unsigned)(p[1] << 8 | p[0]);
}

static unsigned long Get32(const unsigned char* p, int big) {
  return big ? (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 |
                   p[3]
             : (unsigned long)p[3] << 24 | (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 |
                   p[0];
}

/* The value offset of tag in the directory at offset dir of the TIFF data, or 0. */
static unsigned long FindTag(const unsigned char* tiff, size_t size, unsigned long dir,
                             unsigned tag, int big) {
  if (dir + 2 > size) {
    return 0;
  }
  const unsigned count = Get16(tiff + dir, big);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned long entry = dir + 2 + 12ul * i;
    if (entry + 12 > size) {
      return 0;
    }
    if (Get16(tiff + entry, big) == tag) {
      return Get32(tiff + entry + 8, big);
    }
  }
  return 0;
}

/* The DateTimeOriginal text of the JPEG head, or 0 when there is none. */
static int CaptureDate(const unsigned char* head, size_t size, char* date) {
  size_t p = 2;
  if (size < 4 || head[0] != 0xFF || head[1] != 0xD8) {
    return 0;
  }
  while (p + 4 <= size && head[p] == 0xFF) {
    const unsigned marker = head[p + 1];
    const size_t length = (size_t)head[p + 2] << 8 | head[p + 3];
    if (marker == 0xDA || marker == 0xD9) {
      return 0;
    }
    if (marker == 0xE1 && p + 2 + length <= size && length >= 16 &&
        memcmp(head + p + 4, "Exif\0", 5) == 0) {
      const unsigned char* tiff = head + p + 10;
      const size_t tiffSize = length - 8;
      const int big = tiff[0] == 'M';
      const unsigned long exif = FindTag(tiff, tiffSize, Get32(tiff + 4, big), 0x8769, big);
      const unsigned long at = exif ? FindTag(tiff, tiffSize, exif, 0x9003, big) : 0;
      if (at == 0 || at + kDateLength > tiffSize) {
        return 0;
      }
      memcpy(date, tiff + at, kDateLength);
      date[kDateLength] = '\0';
      return 1;
    }
    p += 2 + length;
  }
  return 0;
}

static void LogLine(const char* logFile, const char* text, const char* a, const char* b) {
  struct timespec now;
  struct tm local;
  char line[8192];
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  const int length = snprintf(line, sizeof line, "%02d%02d%02d %02d:%02d:%02d:%03ld %s%s%s\r\n",
                              local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, now.tv_nsec / 1000000, text, a, b);
  const int fd = open(logFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, line, (size_t)length) < 0) {
      perror("log");
    }
    close(fd);
  }
}

static int CompareKeys(const void* a, const void* b) {
  const struct Picture* x = a;
  const struct Picture* y = b;
  const int byKey = strcmp(x->key, y->key);
  return byKey != 0 ? byKey : strcmp(x->name, y->name);
}

static int Digits(size_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

/* The file's date modified as 14 digits of local time, or "" when it cannot be asked. */
static void DateModifiedKey(const char* path, char* key) {
  struct stat info;
  struct tm local;
  if (stat(path, &info) != 0 || localtime_r(&info.st_mtime, &local) == NULL ||
      strftime(key, kDateLength + 1, "%Y%m%d%H%M%S", &local) == 0) {
    key[0] = '\0';
  }
}

static int Number(const char* folder, const char* logFile, int keyed) {
  DIR* dir = opendir(folder);
  if (dir == NULL) {
    perror(folder);
    return 1;
  }
  size_t count = 0, capacity = 1024;
  struct Picture* pictures = malloc(capacity * sizeof *pictures);
  static unsigned char head[kHead];
  char path[8192], to[8192], date[kDateLength + 1];
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_type == DT_DIR) {
      continue;
    }
    if (count == capacity) {
      capacity *= 2;
      pictures = realloc(pictures, capacity * sizeof *pictures);
    }
    struct Picture* picture = &pictures[count++];
    picture->name = strdup(entry->d_name);
    strcpy(picture->key, "");
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    if (keyed) {
      DateModifiedKey(path, picture->key);
    }
    const size_t nameLength = strlen(entry->d_name);
    if (nameLength < 3 || strcasecmp(entry->d_name + nameLength - 3, "jpg") != 0) {
      continue;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    const ssize_t size = read(fd, head, sizeof head);
    close(fd);
    if (size > 0 && CaptureDate(head, (size_t)size, date)) {
      LogLine(logFile, "GetPicData: info=", path, date);
      LogLine(logFile, "GetPicData: ", date, "");
      size_t k = 0;
      for (const char* c = date; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9') {
          picture->key[k++] = *c;
        }
      }
      picture->key[k] = '\0';
    }
  }
  closedir(dir);
  qsort(pictures, count, sizeof *pictures, CompareKeys);

  const int width = Digits(count);
  struct stat info;
  for (size_t i = 0; i < count; ++i) {
    if (snprintf(path, sizeof path, "%s/%s", folder, pictures[i].name) >= (int)sizeof path ||
        snprintf(to, sizeof to, "%s/%0*zu_%s", folder, width, i + 1, pictures[i].name) >=
            (int)sizeof to) {
      fprintf(stderr, "%s: name too long\n", pictures[i].name);
      return 1;
    }
    if (stat(path, &info) != 0 || stat(to, &info) == 0) {
      continue;
    }
    LogLine(logFile, "RenumberFile: ", path, to);
    if (renameat2(AT_FDCWD, path, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
      perror(path);
      return 1;
    }
    free(pictures[i].name);
  }
  free(pictures);
  const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(folderFd);
  close(folderFd);
  return 0;
}

static int Generate(const char* folder, long count, const char* templatePath) {
  FILE* in = fopen(templatePath, "rb");
  if (in == NULL) {
    perror(templatePath);
    return 1;
  }
  static char bytes[1 << 20];
  const size_t size = fread(bytes, 1, sizeof bytes, in);
  fclose(in);
  /* The template's DateTimeOriginal is the date every copy gets its own value in. */
  char original[kDateLength + 1] = "";
  if (!CaptureDate((const unsigned char*)bytes, size, original)) {
    fprintf(stderr, "%s: no DateTimeOriginal\n", templatePath);
    return 1;
  }
  char path[8192], date[64];
  for (long i = 0; i < count; ++i) {
    /* Capture order is a shuffle of the name order; dates modified run against it. */
    const long rank = (i * 7919) % count;
    const time_t taken = 1000000000 + (time_t)rank * 3600;
    struct tm local;
    gmtime_r(&taken, &local);
    strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &local);
    for (size_t p = 0; p + kDateLength <= size; ++p) {
      if (memcmp(bytes + p, original, kDateLength) == 0) {
        memcpy(bytes + p, date, kDateLength);
      }
    }
    snprintf(path, sizeof path, "%s/picture %06ld.jpg", folder, i);
    FILE* out = fopen(path, "wb");
    if (out == NULL || fwrite(bytes, 1, size, out) != size) {
      perror(path);
      return 1;
    }
    fclose(out);
    memcpy(original, date, kDateLength);
    const time_t modified = 2000000000 - (time_t)rank * 60;
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    utimensat(AT_FDCWD, path, times, 0);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "number") == 0) {
    return Number(argv[2], argv[3], 1);
  }
  if (argc == 4 && strcmp(argv[1], "number-unkeyed") == 0) {
    return Number(argv[2], argv[3], 0);
  }
  if (argc == 5 && strcmp(argv[1], "generate") == 0) {
    return Generate(argv[2], atol(argv[3]), argv[4]);
  }
  fprintf(stderr,
          "usage: bare_picture_loop number FOLDER LOGFILE\n"
          "       bare_picture_loop number-unkeyed FOLDER LOGFILE\n"
          "       bare_picture_loop generate FOLDER COUNT TEMPLATE\n");
  return 2;
}
