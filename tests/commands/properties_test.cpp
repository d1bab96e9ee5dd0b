#include "app/commands/properties_command.h"
#include "app/commands/properties_dialog.h"
#include "app/shell/properties_job.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/shell/jobs.h"
#include "app/program/program_hooks.h"
#include "app/shell/app_services.h"
#include "app/shell/looks.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/dialogs/message.h"
#include "app/ui/modal_draw.h"
#include "app/term/width.h"
#include "core/config/config.h"
#include "core/config/key_map.h"
#include "core/i18n/size_text.h"
#include "tests/models/proto_bytes.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/dbf_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/properties_by_key.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

using testing::line_starting;
using testing::properties_by_key;

TEST(Properties, AFileShowsItsPlaceKindSizeOwnerAndMode) {
  testing::ScratchDir dir;
  std::ofstream(dir / "notes.txt") << "hello";
  ::chmod((dir / "notes.txt").c_str(), 0640);
  PropertiesEvent event = read_item_properties(dir / "notes.txt");
  ASSERT_TRUE(std::holds_alternative<ItemProperties>(event));
  const std::string text = properties_text(std::get<ItemProperties>(event), default_key_table(), false);
  EXPECT_EQ(line_starting(text, "Location"), "Location    " + dir.path().string());
  EXPECT_EQ(line_starting(text, "Type"), "Type        File");
  EXPECT_EQ(line_starting(text, "Size"), "Size        " + format_size(5)) << text;
  EXPECT_EQ(line_starting(text, "Permissions"), "Permissions 0640");
  EXPECT_NE(line_starting(text, "Owner").find("uid " + std::to_string(::getuid())), std::string::npos) << text;
  EXPECT_EQ(properties_title(dir / "notes.txt"), "notes.txt");
  EXPECT_EQ(properties_title("/"), "/");
}

TEST(Properties, AFolderCountsItsFilesAndALinkNamesItsTarget) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "box/inner");
  for (const char* name : {"a", "b", "inner/c"}) std::ofstream(dir / "box" / name) << "xy";
  fs::create_symlink("box/a", dir / "link");
  const KeyTable keys = default_key_table();

  const std::string folder = properties_text(std::get<ItemProperties>(read_item_properties(dir / "box")), keys, false);
  EXPECT_TRUE(line_starting(folder, "Size").ends_with(" in 3 files")) << folder;
  EXPECT_EQ(line_starting(folder, "Type"), "Type        Folder");

  const std::string link = properties_text(std::get<ItemProperties>(read_item_properties(dir / "link")), keys, false);
  EXPECT_EQ(line_starting(link, "Type"), "Type        Symbolic link -> box/a") << link;

  fs::create_symlink("nowhere", dir / "dangling");
  ItemProperties dangling = std::get<ItemProperties>(read_item_properties(dir / "dangling"));
  EXPECT_EQ(dangling.kind, "symlink");
  EXPECT_FALSE(dangling.fact_rows);

  EXPECT_TRUE(std::holds_alternative<PropertiesFailure>(read_item_properties(dir / "missing")));
}

TEST(Properties, AFolderThatCannotBeListedSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  testing::ScratchDir dir;
  fs::create_directory(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0);
  const std::string text =
      properties_text(std::get<ItemProperties>(read_item_properties(dir / "locked")), default_key_table(), false);
  ::chmod((dir / "locked").c_str(), 0700);
  EXPECT_EQ(line_starting(text, "Size"), "Size        Could not be read: No permission");
}

TEST(Properties, TheCommandRefusesWhatIsNotOnDisk) {
  testing::ScratchDir dir;
  fs::create_symlink("nowhere", dir / "dangling");
  struct Case {
    std::string name;
    std::string status;
  };
  for (const Case& c : {Case{"dangling", "Properties are for files and folders on disk"},
                        Case{"film.7z.003", "Part: 3 of a 7z split into parts: it opens from film.7z.001"},
                        Case{"film.7z.001", "Properties are for files and folders on disk"}}) {
    App app;
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    Panel& panel = app.panels().active_panel();
    panel.path = dir.path();
    panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = dir.path().parent_path().string()});
    panel.entries.push_back(PanelEntry{.name = c.name, .place = (dir / c.name).string()});
    panel.cursor = 1;
    properties_command(app);
    EXPECT_EQ(app.input().status_line, c.status) << c.name;
  }
}

TEST(Properties, TheCommandShowsTheDialogOfTheNewestRequest) {
  testing::ScratchDir dir;
  std::ofstream(dir / "a.txt") << "a";
  App app;
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  Panel& panel = app.panels().active_panel();
  panel.path = dir.path();
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = dir.path().parent_path().string()});
  panel.entries.push_back(PanelEntry{.name = "a.txt", .place = (dir / "a.txt").string()});
  panel.cursor = 1;
  properties_command(app);
  EXPECT_EQ(app.input().status_line, "Reading properties…");
  panel.cursor = 0;
  properties_command(app);
  app.jobs().pump(app);
  app.jobs().pump(app);
  EXPECT_FALSE(app.input().status_line);
  ASSERT_TRUE(app.screens().modal);
  auto* dialog = app.screens().modal->as<modal::Message>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title, dir.path().filename().string()) << "the cursor on \"..\" shows the folder";
}

// The title names the item with its control characters as their pictures,
// as the rename prompt does, rather than dropping them.
TEST(Properties, ANameWithControlCharactersShowsWholeInTheTitle) {
  testing::ScratchDir dir;
  const std::string name = "odd\x01" "ctl\tname.txt";
  std::ofstream(dir / name) << "a";
  App app;
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  Panel& panel = app.panels().active_panel();
  panel.path = dir.path();
  panel.entries.push_back(PanelEntry{.name = name, .place = (dir / name).string()});
  panel.cursor = 0;
  properties_command(app);
  app.jobs().pump(app);
  app.jobs().pump(app);
  ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Message>());
  term::Buffer buffer(term::Rect{0, 0, 100, 30});
  draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
  bool titled = false;
  for (std::uint16_t y = 0; y < 30; ++y)
    titled = titled || buffer.row_text(y).find(" odd\u2401ctl\u2409name.txt ") != std::string::npos;
  EXPECT_TRUE(titled);
}

// At 80 columns a long name is cut in the title with "…", its end still
// there, and a long place or link target goes on under the column its
// value starts in, broken after a "/", never back at the left edge.
TEST(Properties, AtEightyColumnsALongNameAndLongValuesStayReadable) {
  testing::ScratchDir dir;
  const fs::path deep = dir / "a-folder-with-a-rather-long-name" / "and-another-one-below-it" / "and-a-third";
  fs::create_directories(deep);
  const std::string name = "a-report-with-a-name-far-too-long-for-the-title-of-an-eighty-column-dialog.txt";
  std::ofstream(deep / name) << "a";
  const std::string target = (deep / name).string();
  fs::create_symlink(target, deep / "link");

  for (const std::string& item : {name, std::string("link")}) {
    SCOPED_TRACE(item);
    std::unique_ptr<App> program = testing::properties_app(deep, item);
    ASSERT_TRUE(program);
    App& app = *program;
    testing::press_alt_enter(app);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Message>());
    term::Buffer buffer(term::Rect{0, 0, 80, 24});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    std::vector<std::string> rows;
    std::string screen;
    for (std::uint16_t y = 0; y < 24; ++y) {
      rows.push_back(buffer.row_text(y));
      screen += rows.back() + "\n";
    }

    // The title: the name's start and end about a "…" on the top border.
    std::size_t top = 0;
    while (top < rows.size() && rows[top].find("\u2554") == std::string::npos) ++top;
    ASSERT_LT(top, rows.size());
    if (item == name) {
      EXPECT_NE(rows[top].find(" a-report-with"), std::string::npos) << rows[top];
      EXPECT_NE(rows[top].find("\u2026"), std::string::npos) << rows[top];
      EXPECT_NE(rows[top].find("dialog.txt "), std::string::npos) << rows[top];
    }

    // A value and the rows that carry it on, read back from the screen.
    auto value_of = [&](const std::string& label) {
      std::size_t y = top + 1;
      while (y < rows.size() && rows[y].find("\u2551" + label + " ") == std::string::npos) ++y;
      if (y == rows.size()) return std::string();
      const std::size_t at = rows[y].find("\u2551" + label + " ") + std::string("\u2551").size();
      const std::size_t column = rows[y].find_first_not_of(' ', at + label.size());
      auto cell_text = [&](std::size_t row) {
        std::string t = rows[row].substr(column);
        t = t.substr(0, t.rfind("\u2551"));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
      };
      std::string value = cell_text(y);
      // The next rows carry it on while they are blank up to its column.
      for (++y; y < rows.size(); ++y) {
        const std::string lead = rows[y].substr(at, column - at);
        if (lead.find_first_not_of(' ') != std::string::npos || rows[y].size() <= column || rows[y][column] == ' ')
          break;
        value += cell_text(y);
      }
      return value;
    };
    EXPECT_EQ(value_of("Location"), deep.string()) << screen;
    if (item == "link") {
      EXPECT_EQ(value_of("Type"), "Symbolic link -> " + target) << screen;
    }
  }
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The rows of a dialog's text from the one labelled `first` to the first
// blank line, and those rows as `rows` would read with the labels padded to
// the column the values of `text` stand in.
std::vector<std::string> rows_from(const std::string& text, const std::string& first) {
  std::vector<std::string> out;
  bool in = false;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (!in && line.starts_with(first + " ")) in = true;
    if (in && line.empty()) break;
    if (in) out.push_back(line);
    at = end + 1;
  }
  return out;
}
std::vector<std::string> padded_rows(const std::string& text,
                                     const std::vector<std::pair<std::string, std::string>>& rows) {
  const std::string location = line_starting(text, "Location");
  const std::size_t column = location.find_first_not_of(' ', std::string("Location").size());
  std::vector<std::string> out;
  for (const auto& [label, value] : rows)
    out.push_back(label + std::string(column > label.size() ? column - label.size() : 1, ' ') + value);
  return out;
}

void put_le(std::string& bytes, std::size_t at, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A disk image shows what the disk holds, from its own bytes, in a fixed
// order: format (with its variant in parentheses), sizes, label, file
// system, the partition table and each partition with its kind, size,
// start and name. 7-Zip is never asked, not even when it is there: its
// listing of the image is no row of these.
TEST(Properties, AltEnterOnADiskImageShowsItsFacts) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "src/b");
  testing::write_file(dir / "src/a.txt", "alpha\n");
  testing::write_file(dir / "src/b/c.txt", "gamma\n");
  ASSERT_EQ(run("xorriso -as mkisofs -V HOLIDAYS -o '" + (dir / "disk.iso").string() + "' '" + (dir / "src").string() + "'"),
            0);
  // Two MBR partitions: Linux from sector 2048 for 4096 sectors, FAT32 from 6144 for 2048.
  std::string mbr(4u << 20, '\0');
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  mbr[446 + 4] = static_cast<char>(0x83);
  put_le(mbr, 446 + 8, 2048, 4);
  put_le(mbr, 446 + 12, 4096, 4);
  mbr[462 + 4] = 0x0C;
  put_le(mbr, 462 + 8, 6144, 4);
  put_le(mbr, 462 + 12, 2048, 4);
  testing::write_file(dir / "mbr.img", mbr);
  // A GPT with an EFI system partition from sector 34 and a Linux one from 2048.
  std::string gpt(2u << 20, '\0');
  gpt.replace(512, 8, "EFI PART");
  put_le(gpt, 512 + 72, 2, 8);    // the entries from sector 2
  put_le(gpt, 512 + 80, 128, 4);  // 128 of them
  put_le(gpt, 512 + 84, 128, 4);  // of 128 bytes each
  auto entry = [&](int i, const char (&type)[17], std::uint64_t first, std::uint64_t last, std::string_view name) {
    const std::size_t at = 1024 + 128 * static_cast<std::size_t>(i);
    gpt.replace(at, 16, type, 16);  // the type's bytes, NULs too
    put_le(gpt, at + 32, first, 8);
    put_le(gpt, at + 40, last, 8);
    for (std::size_t k = 0; k < name.size(); ++k) gpt[at + 56 + 2 * k] = name[k];
  };
  entry(0, "\x28\x73\x2A\xC1\x1F\xF8\xD2\x11\xBA\x4B\x00\xA0\xC9\x3E\xC9\x3B", 34, 34 + 1024 - 1, "EFI system");
  entry(1, "\xAF\x3D\xC6\x0F\x83\x84\x72\x47\x8E\x79\x3D\x69\xD8\x47\x7D\xE4", 2048, 4095, "rootfs");
  testing::write_file(dir / "gpt.img", gpt);
  testing::write_file(dir / "ext.img", std::string(8u << 20, '\0'));
  ASSERT_EQ(run("mkfs.ext4 -q -F -L extlabel '" + (dir / "ext.img").string() + "'"), 0);
  std::string qcow(64, '\0');  // a QCOW2 header of an 8 GiB disk, without a backing file
  qcow.replace(0, 4, "QFI\xFB");
  qcow[7] = 3;
  qcow[27] = 2;
  testing::write_file(dir / "disk.qcow2", qcow);

  // A 7zz that says when it is run, on a PATH of its own.
  fs::create_directories(dir / "bin");
  testing::write_file(dir / "bin/7zz", "#!/bin/sh\n: > '" + (dir / "7zz-ran").string() + "'\nexec /usr/bin/7zz \"$@\"\n");
  fs::permissions(dir / "bin/7zz", fs::perms::owner_all);
  testing::ScopedEnv env;
  env.set("PATH", (dir / "bin").string());

  auto size = [](std::uint64_t bytes) { return format_size_with_units(bytes); };
  // What the file takes on the disk: a sparse image takes less than its size.
  auto on_disk = [&](const char* name) {
    struct stat st {};
    ::stat((dir / name).c_str(), &st);
    return size(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_blocks) * 512, fs::file_size(dir / name)));
  };
  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Rows rows;
  };
  const Case cases[] = {
      {"mbr.img",
       {{"Format", "Raw disk image"},
        {"Disk size", size(4u << 20)},
        {"Size on disk", on_disk("mbr.img")},
        {"Partition table", "MBR, partitions: 2"},
        {"Partition 1", "Linux, " + size(2u << 20) + ", from " + size(1u << 20)},
        {"Partition 2", "FAT32, " + size(1u << 20) + ", from " + size(3u << 20)}}},
      {"gpt.img",
       {{"Format", "Raw disk image"},
        {"Disk size", size(2u << 20)},
        {"Size on disk", on_disk("gpt.img")},
        {"Partition table", "GPT, partitions: 2"},
        {"Partition 1", "EFI, 512 KB, from 17.0 KB \u00B7 EFI system"},
        {"Partition 2", "Linux, " + size(1u << 20) + ", from " + size(1u << 20) + " \u00B7 rootfs"}}},
      {"ext.img",
       {{"Format", "Raw disk image"},
        {"Disk size", size(8u << 20)},
        {"Size on disk", on_disk("ext.img")},
        {"Label", "extlabel"},
        {"File system", "ext2/3/4"}}},
      {"disk.qcow2",
       {{"Format", "QCOW2 (grows as it fills)"}, {"Disk size", size(8ull << 30)}, {"Size on disk", on_disk("disk.qcow2")}}},
  };
  Config config = default_config();
  config.archive.disk_images = false;
  for (const Case& c : cases) {
    const std::string text = properties_by_key(dir.path(), c.name, config);
    std::vector<std::string> rows = rows_from(text, "Format");
    // Under the rows only the line about the file's flags.
    if (rows.size() == c.rows.size() + 1 && rows.back().starts_with("F9 \u2192 File flags")) rows.pop_back();
    EXPECT_EQ(rows, padded_rows(text, c.rows)) << c.name << ":\n" << text;
  }
  const std::string iso = properties_by_key(dir.path(), "disk.iso", config);
  const std::vector<std::string> rows = rows_from(iso, "Format");
  ASSERT_GE(rows.size(), 4u) << iso;
  EXPECT_EQ(rows[0], padded_rows(iso, {{"Format", "ISO 9660"}})[0]) << iso;
  EXPECT_EQ(rows[3], padded_rows(iso, {{"Label", "HOLIDAYS"}})[0]) << iso;
  EXPECT_EQ(line_starting(iso, "Files"), "") << iso;
  EXPECT_FALSE(fs::exists(dir / "7zz-ran")) << "7-Zip was run for the properties of a disk image";
}

// A disk image's facts end with a blank line and what to do next with it:
// turn disk images on, open it, or get 7-Zip, each hint wrapped to the
// dialog's width; the hint comes after the flag lines.
TEST(Properties, AltEnterOnADiskImageEndsWithWhatToDoNext) {
  testing::ScratchDir dir;
  testing::write_file(dir / "somefile", "data\n");
  ASSERT_EQ(run("xorriso -as mkisofs -V ISOVOL -o '" + (dir / "cd.iso").string() + "' '" + (dir / "somefile").string() + "'"),
            0);
  testing::write_file(dir / "disk.img", std::string(4u << 20, '\0'));
  ASSERT_EQ(run("mkfs.ext4 -q -F -L MYLABEL '" + (dir / "disk.img").string() + "'"), 0);
  // A 7zz of our own on PATH, and a PATH without any 7-Zip.
  fs::create_directories(dir / "with7z");
  fs::create_directories(dir / "without7z");
  testing::write_file(dir / "with7z" / "7zz", "#!/bin/sh\nexit 2\n");
  fs::permissions(dir / "with7z" / "7zz", fs::perms::owner_all);

  struct Case {
    const char* name;
    bool disk_images;
    const char* path;
    std::vector<std::string> hint;
  } cases[] = {
      {"cd.iso", false, "with7z",
       {"Open it like a folder: turn on Open disk images, CHM and CBR like folders",
        "in Settings (F12) \u2192 Behaviour, or with Shift+F10 \u2192 Open disk images, CHM",
        "and CBR like folders. Quendral reads it with 7-Zip and never mounts it."}},
      {"disk.img", true, "with7z",
       {"Enter opens it like a folder, read-only: copy files out of it to the other", "panel."}},
      {"cd.iso", true, "without7z", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.disk_images ? " on, " : " off, ") + c.path);
    testing::ScopedEnv env;
    env.set("PATH", (dir / c.path).string());
    Config config = default_config();
    config.archive.disk_images = c.disk_images;
    const std::string text = properties_by_key(dir.path(), c.name, config);
    ASSERT_FALSE(line_starting(text, "Format").empty()) << text;
    const std::size_t blank = text.rfind("\n\n");
    ASSERT_NE(blank, std::string::npos) << text;
    std::vector<std::string> after;
    for (std::size_t at = blank + 2; at <= text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      after.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (!c.hint.empty()) {
      EXPECT_EQ(after, c.hint) << text;
    } else {
      // Without 7-Zip the hint says how to get it, on this system or from its site.
      ASSERT_FALSE(after.empty()) << text;
      EXPECT_TRUE(after.front().starts_with("To look inside it, ")) << text;
    }
    for (const std::string& line : after) EXPECT_LE(term::display_width(line), 74u) << line;
  }
}

// The formats and variants that are words, not names, read as words.
TEST(Properties, AltEnterOnARawOrGrowingImageNamesItsFormatInWords) {
  testing::ScratchDir dir;
  std::string fat(4096, '\0');  // a FAT boot sector on a raw image
  fat[510] = 0x55;
  fat[511] = static_cast<char>(0xAA);
  fat.replace(54, 8, "FAT     ");
  testing::write_file(dir / "disk.img", fat);
  std::string qcow(64, '\0');  // a QCOW2 header without a backing file
  qcow.replace(0, 4, "QFI\xFB");
  qcow[31] = 1;
  testing::write_file(dir / "disk.qcow2", qcow);
  struct Case {
    const char* name;
    const char* format;
  };
  for (const Case& c : {Case{"disk.img", " Raw disk image"}, Case{"disk.qcow2", " QCOW2 (grows as it fills)"}}) {
    const std::string text = properties_by_key(dir.path(), c.name);
    EXPECT_TRUE(line_starting(text, "Format").ends_with(c.format)) << c.name << ":\n" << text;
  }
}

// A mailbox counts its messages, an archive its files (not its folders).
TEST(Properties, AltEnterOnAMailboxOrAnArchiveCountsWhatItHolds) {
  testing::ScratchDir dir;
  testing::write_file(dir / "inbox.mbox",
                      "From a Mon Jan  1 00:00:00 2024\nSubject: a\n\nx\n\n"
                      "From b Mon Jan  1 00:00:00 2024\nSubject: b\n\ny\n\n"
                      "From c Mon Jan  1 00:00:00 2024\nSubject: c\n\nz\n");
  testing::write_file(dir / "one.mbox", "From a Mon Jan  1 00:00:00 2024\nSubject: a\n\nx\n");
  fs::create_directories(dir / "src/docs");
  testing::write_file(dir / "src/a.txt", "alpha\n");
  testing::write_file(dir / "src/docs/b.txt", "beta\n");
  ASSERT_EQ(run("cd '" + (dir / "src").string() + "' && zip -q -r ../pack.zip a.txt docs"), 0);
  ASSERT_EQ(run("tar -czf '" + (dir / "pack.tar.gz").string() + "' -C '" + (dir / "src").string() + "' a.txt docs"), 0);

  struct Case {
    const char* name;
    const char* label;
    const char* value;
  };
  for (const Case& c : {Case{"inbox.mbox", "Messages", "3"}, Case{"one.mbox", "Messages", "1"},
                        Case{"pack.zip", "Files", "2 files"}, Case{"pack.tar.gz", "Files", "2 files"}}) {
    const std::string text = properties_by_key(dir.path(), c.name);
    EXPECT_TRUE(line_starting(text, c.label).ends_with(std::string("  ") + c.value)) << c.name << ":\n" << text;
  }
  // A plain file holds nothing of the kind.
  testing::write_file(dir / "notes.txt", "words");
  const std::string plain = properties_by_key(dir.path(), "notes.txt");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(line_starting(plain, "Files"), "");
  EXPECT_EQ(line_starting(plain, "Messages"), "");
}

// A comic book counts its pages: the pictures it holds, in any folder and
// of any case of extension, not its folders nor its other files.
TEST(Properties, AltEnterOnAComicBookCountsItsPages) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "src/extra");
  for (const char* name : {"01.png", "02.JPG", "extra/03.webp", "extra/cover.svg", "notes.txt", "ComicInfo.xml"})
    testing::write_file(dir / "src" / name, "x");
  ASSERT_EQ(run("cd '" + (dir / "src").string() + "' && zip -q -r ../story.cbz . && zip -q -r ../empty.cbz notes.txt"), 0);
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "story.cbz"), "Pages").ends_with(" 4"))
      << properties_by_key(dir.path(), "story.cbz");
  EXPECT_TRUE(line_starting(properties_by_key(dir.path(), "empty.cbz"), "Pages").ends_with(" 0"));
  // A damaged comic book tells no pages.
  testing::write_file(dir / "broken.cbz", "not a zip");
  const std::string broken = properties_by_key(dir.path(), "broken.cbz");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(line_starting(broken, "Pages"), "") << broken;
}

// A picture tells its format, size and colours from its header; a name that
// promises a format the content does not hold tells nothing of the kind.
TEST(Properties, AltEnterOnAPictureShowsItsHeaderFacts) {
  testing::ScratchDir dir;
  testing::write_file(dir / "screen.pcx", testing::pcx_file(320, 200, 8, 1, 320, ""));
  testing::write_file(dir / "flat.psd", testing::psd_file(3, 30, 20, 8, 3, 0, ""));
  testing::write_file(dir / "scan.tif", testing::classic_tiff(2));
  testing::write_file(dir / "photo.psd", testing::png_file(1, 1, {1, 2, 3, 255}));
  struct Case {
    const char* name;
    const char* label;
    const char* value;
  };
  for (const Case& c : {Case{"screen.pcx", "Size in pixels", "320 × 200"},
                        Case{"screen.pcx", "Colours", "256 colours from a palette"},
                        Case{"flat.psd", "Layers", "0"}, Case{"flat.psd", "Colours", "RGB, 8 bits per channel"},
                        Case{"scan.tif", "Pages", "2"}}) {
    const std::string text = properties_by_key(dir.path(), c.name);
    EXPECT_TRUE(line_starting(text, c.label).ends_with(std::string(" ") + c.value)) << c.name << ":\n" << text;
  }
  const std::string png = properties_by_key(dir.path(), "photo.psd");
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(line_starting(png, "Size in pixels"), "") << png;
  EXPECT_EQ(line_starting(png, "Format"), "") << png;
}

// A Core ML model names the format version it is written in.
TEST(Properties, AltEnterOnACoreMlModelNamesItsFormatVersion) {
  testing::ScratchDir dir;
  testing::write_file(dir / "net.mlmodel", testing::Proto().number(1, 5).message(500, testing::Proto().message(1, testing::Proto())).bytes);
  const std::string text = properties_by_key(dir.path(), "net.mlmodel");
  EXPECT_TRUE(line_starting(text, "Format").ends_with("  Core ML format version 5")) << text;
}

// A dBASE table tells its records, fields, code page and last change; a
// tracker module its channels and order; a file named like either whose
// content is no such thing tells nothing of the kind.
TEST(Properties, AltEnterOnADbaseTableOrATrackerModuleShowsItsFacts) {
  testing::ScratchDir dir;
  testing::write_file(dir / "stock.dbf",
                      testing_dbf::dbf_bytes(0x03, {{"NAME", 'C', 4}, {"QTY", 'N', 5}}, {" bolt   12", " nut    40"}, 0x03));
  std::string mod(1084, '\0');
  mod.replace(0, 4, "Tune");
  mod[950] = 2;
  mod.replace(1080, 4, "M.K.");
  testing::write_file(dir / "tune.mod", mod);
  testing::write_file(dir / "fake.dbf", "not a table");
  testing::write_file(dir / "fake.mod", std::string(1084, 'x'));
  struct Case {
    const char* name;
    const char* label;
    const char* value;
  };
  for (const Case& c : {Case{"stock.dbf", "Format", "dBase"}, Case{"stock.dbf", "Rows", "2"},
                        Case{"stock.dbf", "Fields", "2"}, Case{"stock.dbf", "Code page", "1252"},
                        Case{"stock.dbf", "Last changed", "2024-03-07"}, Case{"tune.mod", "Format", "ProTracker MOD (M.K.)"},
                        Case{"tune.mod", "Title", "Tune"}, Case{"tune.mod", "Channels", "4"},
                        Case{"tune.mod", "Length", "2 positions in its order"}}) {
    const std::string text = properties_by_key(dir.path(), c.name);
    EXPECT_TRUE(line_starting(text, c.label).ends_with(std::string(" ") + c.value)) << c.name << ":\n" << text;
  }
  for (const char* fake : {"fake.dbf", "fake.mod"}) {
    const std::string text = properties_by_key(dir.path(), fake);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(line_starting(text, "Format"), "") << text;
  }
}

// Alt+Enter with marked items describes them together: how many of each
// kind, their size and the files in them, under the number of items.
TEST(Properties, AltEnterOnMarkedItemsDescribesThemTogether) {
  testing::ScratchDir dir;
  testing::write_file(dir / "a.txt", "hello");
  testing::write_file(dir / "b.txt", "abc");
  fs::create_directories(dir / "box/inner");
  testing::write_file(dir / "box/c.txt", "1234567");
  testing::write_file(dir / "box/inner/d.txt", "12");
  fs::create_symlink("a.txt", dir / "link");
  testing::write_file(dir / "skipped.txt", "not marked");

  std::unique_ptr<App> program = testing::properties_app(dir.path());
  ASSERT_TRUE(program);
  App& app = *program;
  Panel& panel = app.panels().active_panel();
  for (const char* name : {"box", "a.txt", "b.txt", "link", "skipped.txt"})
    panel.entries.push_back(PanelEntry{.name = name, .is_dir = std::string(name) == "box", .place = (dir / name).string()});
  auto alt_enter = [&] {
    testing::press_alt_enter(app);
    const auto* dialog = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
    std::pair<std::string, std::string> shown = dialog ? std::pair(dialog->title, dialog->text) : std::pair<std::string, std::string>();
    app.screens().modal.reset();
    return shown;
  };

  // One marked item is described as the item under the cursor is.
  panel.cursor = 2;
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Insert)});
  panel.cursor = 5;
  EXPECT_EQ(alt_enter().first, "a.txt");

  panel.cursor = 1;
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Insert)});
  panel.cursor = 3;
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Insert)});
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Insert)});
  panel.cursor = 5;
  const auto [title, text] = alt_enter();
  EXPECT_EQ(title, "4 items");
  EXPECT_EQ(line_starting(text, "Location"), "Location " + dir.path().string()) << text;
  EXPECT_EQ(line_starting(text, "Type"), "Type     2 files, 1 folder, 1 symbolic link") << text;
  EXPECT_EQ(line_starting(text, "Size"), "Size     " + format_size(5 + 3 + 7 + 2 + 5) + " in 5 files") << text;
}

}  // namespace
}  // namespace quendral
