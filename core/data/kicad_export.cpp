/*
 * Runs kicad-cli through the context's runner and turns what it leaves in the work folder into one
 * file named out_name. run_kicad_step sends an op either to export_kicad, which checks the input
 * against the target, or to picture, which draws a sheet or board as SVG. The tool is told paths
 * under out_folder while this code reads the same entries under work_folder, so both must name one
 * folder. Exports that leave several files go to a subfolder first, and zip_folder_files then
 * packs that folder.
 */
#include "core/data/kicad_export.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/base/utf8.h"
#include "core/data/png_writer.h"
#include "core/fs/file_kinds.h"
#include "core/platform/loaded_zlib.h"
#include "core/tools/conversion_result.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The most read_capped takes into memory, 64 MiB; a larger picture is refused before anything is
// allocated for it.
constexpr std::uint64_t kPictureCap = 67108864;
// ZIP dates hold the years since 1980 from bit 9 up, the month in bits 5 to 8 and the day in bits
// 0 to 4, so this is 0 + 32 + 1 = 33. A fixed date keeps the time of the run out of the archive.
constexpr std::uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::size_t kCopyBuffer = 8192;

// Only success or the error is passed on; the bytes the runner returns are dropped, since the
// results are read from the files the tool wrote.
Status run_cli(const ToolContext& context, std::vector<std::string> args) {
  Result<std::vector<std::uint8_t>> ran = context.runner.run("kicad-cli", std::move(args));
  if (!ran) return std::move(ran).error();
  return {};
}

// The path as kicad-cli is to be given it. Code that opens the same entry itself goes through
// work_folder instead.
std::string sub(const ToolContext& context, std::string_view name) { return context.out_folder + "/" + std::string(name); }

// A folder that is already there counts as success.
Status make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  return {};
}

// Reads from the descriptor that check_conversion_result opened instead of opening the path again,
// so the bytes come from the file that was checked.
Result<std::string> read_capped(const fs::path& path) {
  Result<ConversionResult> made = check_conversion_result(path);
  if (!made) return std::move(made).error();
  if (made->size > kPictureCap) return Error::message("render.too_large");
  std::string bytes(made->size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(made->file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error::os(errno, path.string());
    // The file ended sooner than its size said; the resize below then cuts off the zero bytes that
    // were never filled.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Low byte first, as ZIP wants it whatever the machine's own order: 0x0800 is written as 00 08.
// Bits above the sixteenth are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One member deflated whole: its CRC, sizes and bytes.
struct Packed {
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::string data;
};

// Reads `fd` to its end in 8 KiB pieces, keeping the CRC and length of the plain bytes beside the
// deflated ones. The whole member is held in memory because its local header, written before the
// data, needs these values.
Result<Packed> deflate_file(const ZlibLibrary& zlib, int fd, const fs::path& path) {
  Packed packed;
  // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own
  // allocator.
  z_stream z{};
  // The negative window size asks for raw deflate without zlib's header and trailer, which is the
  // form a ZIP member of method 8 holds.
  if (zlib.deflateInit2_(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, zlib.zlibVersion(),
                         sizeof(z_stream)) != Z_OK)
    return Error::message("archive.codec_missing", {{"file", kZlibLibraryFile}});
  char in[kCopyBuffer];
  char out[kCopyBuffer];
  bool done = false;
  while (!done) {
    ssize_t got = ::read(fd, in, sizeof in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      zlib.deflateEnd(&z);
      return Error::os(errno, path.string());
    }
    // A read of 0 bytes is the end. That last round leaves CRC and size as they are and only
    // passes Z_FINISH, so an empty file still gets a complete deflate stream.
    done = got == 0;
    packed.crc = static_cast<std::uint32_t>(zlib.crc32(packed.crc, reinterpret_cast<const Bytef*>(in), static_cast<uInt>(got)));
    packed.size += static_cast<std::uint32_t>(got);
    z.next_in = reinterpret_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(got);
    // A full output buffer may mean that zlib holds more, so deflate is called again until it
    // leaves room. Stopping earlier would let the next read overwrite input not yet consumed, or
    // cut off the end of the stream.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      zlib.deflate(&z, done ? Z_FINISH : Z_NO_FLUSH);
      packed.data.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  zlib.deflateEnd(&z);
  return packed;
}

// One write may take only part of the bytes, so the loop goes on from where it stopped; an
// interrupted call is repeated.
Status write_all(int fd, const std::string& bytes, const fs::path& path) {
  for (std::size_t put = 0; put < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, path.string());
    put += static_cast<std::size_t>(n);
  }
  return {};
}

// Asks for one PDF of several pages, which kicad-cli puts into the folder "pages" under a name of
// its own. The first file ending in .pdf, in path order, is moved to out_name; when there is none,
// the export counts as having no result.
Status board_pdf(const ToolContext& context, const fs::path& host_input, const std::string& out_name) {
  (void)host_input;
  if (Status made = make_folder(context.work_folder / "pages"); !made) return made;
  if (Status ran = run_cli(context, {"pcb", "export", "pdf", "--layers", "F.Cu,B.Cu,F.Silkscreen,B.Silkscreen,F.Mask,B.Mask",
                                     "--common-layers", "Edge.Cuts", "--mode-multipage", "-o", sub(context, "pages"),
                                     context.input});
      !ran)
    return ran;
  for (const fs::path& page : sorted_files_in(context.work_folder / "pages")) {
    if (page.extension() != ".pdf") continue;
    std::error_code ec;
    fs::rename(page, context.work_folder / out_name, ec);
    if (ec) return Error::os(ec.value(), page.string());
    return {};
  }
  return Error::message("convert.no_result");
}

// A schematic becomes the SVG of one of its sheets, and other input is rendered as a board seen
// from the top. Both are read back under the size cap before the output is written.
Status picture(const ToolContext& context, const fs::path& host_input, const std::string& out_name) {
  const fs::path output = context.work_folder / out_name;
  if (file_extension_lowercase(host_input.native()) == "kicad_sch") {
    const fs::path sheets = context.work_folder / "sheets";
    if (Status made = make_folder(sheets); !made) return made;
    if (Status ran = run_cli(context, {"sch", "export", "svg", "-o", sub(context, "sheets"), context.input}); !ran)
      return ran;
    // The sheet named after the input is preferred: for amp.kicad_sch that is sheets/amp.svg.
    // Failing that, the first file in path order is taken.
    fs::path sheet = sheets / (host_input.stem().string() + ".svg");
    std::error_code ec;
    if (!fs::is_regular_file(sheet, ec)) {
      const std::vector<fs::path> all = sorted_files_in(sheets);
      if (all.empty()) return Error::message("convert.no_result");
      sheet = all.front();
    }
    Result<std::string> svg = read_capped(sheet);
    if (!svg) return std::move(svg).error();
    return write_new_file(output, *svg);
  }
  if (Status ran = run_cli(context, {"pcb", "render", "-o", sub(context, "board.png"), "--width", "1024", "--height",
                                     "768", "--side", "top", "--quality", "basic", context.input});
      !ran)
    return ran;
  Result<std::string> png = read_capped(context.work_folder / "board.png");
  if (!png) return std::move(png).error();
  // The SVG's size repeats the --width and --height of the render above; change them together.
  return write_new_file(output, wrap_png_in_svg(*png, 1024, 768));
}

}  // namespace

std::optional<KicadTarget> kicad_export_kind(std::string_view name) {
  if (name == "pdf") return KicadTarget::Pdf;
  if (name == "svg") return KicadTarget::Svg;
  if (name == "bom") return KicadTarget::Bom;
  if (name == "gerber") return KicadTarget::Gerber;
  return std::nullopt;
}

// Each member is written as local header, name and data, while its entry in the central directory
// is collected in `central` and written after the last member. An empty folder is refused before
// the ZIP is created.
Status zip_folder_files(const fs::path& folder, const fs::path& zip_path) {
  const std::vector<fs::path> files = sorted_files_in(folder);
  if (files.empty()) return Error::message("convert.no_result");
  Result<const ZlibLibrary*> zlib = zlib_library();
  if (!zlib) return std::move(zlib).error();
  Result<OwnedFd> zip = create_new_file(zip_path);
  if (!zip) return std::move(zip).error();
  std::string central;
  std::uint32_t offset = 0;
  for (const fs::path& file : files) {
    // Flag 0x0800 in both headers declares the name to be UTF-8, so other bytes are made valid
    // first.
    const std::string name = to_valid_utf8(file.filename().native());
    Result<ConversionResult> source = check_conversion_result(file);
    if (!source) return std::move(source).error();
    Result<Packed> packed = deflate_file(**zlib, source->file.get(), file);
    if (!packed) return std::move(packed).error();
    std::string local;
    put32(local, 0x04034b50);
    put16(local, 20);
    put16(local, 0x0800);  // names in UTF-8
    put16(local, 8);
    put16(local, 0);
    put16(local, kDosDate1980);
    put32(local, packed->crc);
    put32(local, static_cast<std::uint32_t>(packed->data.size()));
    put32(local, packed->size);
    put16(local, static_cast<std::uint32_t>(name.size()));
    put16(local, 0);
    local += name;
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 8);
    put16(central, 0);
    put16(central, kDosDate1980);
    put32(central, packed->crc);
    put32(central, static_cast<std::uint32_t>(packed->data.size()));
    put32(central, packed->size);
    put16(central, static_cast<std::uint32_t>(name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += name;
    if (Status w = write_all(zip->get(), local, zip_path); !w) return w;
    if (Status w = write_all(zip->get(), packed->data, zip_path); !w) return w;
    // Where the next local header starts. With a name of 5 bytes and 100 bytes of data, the first
    // member takes 30 + 5 + 100, so the second one's central entry says 135. After the loop this
    // is where the central directory begins.
    offset += static_cast<std::uint32_t>(local.size() + packed->data.size());
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  // The count stands twice, for this disk and for the whole archive, which are the same in a ZIP
  // of one part.
  put16(end, static_cast<std::uint32_t>(files.size()));
  put16(end, static_cast<std::uint32_t>(files.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, offset);
  put16(end, 0);
  if (Status w = write_all(zip->get(), central + end, zip_path); !w) return w;
  // Closed by hand because a write error may show up only at close; leaving it to the destructor
  // would lose it.
  if (const int closed = zip->close(); closed != 0) return Error::os(closed, zip_path.string());
  return {};
}

Status export_kicad(const ToolContext& context, const fs::path& host_input, KicadTarget target,
                    const std::string& out_name) {
  // The cases below rely on this check: Bom and Gerber do not look at the input's kind again.
  if (!kicad_file_kind(target, host_input.native()))
    return Error::message(target == KicadTarget::Bom ? "kicad.needs_schematic" : "kicad.needs_board");
  const bool schematic = file_extension_lowercase(host_input.native()) == "kicad_sch";
  const std::string out = context.out_folder + "/" + out_name;
  switch (target) {
    case KicadTarget::Pdf:
      if (!schematic) return board_pdf(context, host_input, out_name);
      return run_cli(context, {"sch", "export", "pdf", "-o", out, context.input});
    case KicadTarget::Svg:
      if (schematic) {
        if (Status made = make_folder(context.work_folder / "parts"); !made) return made;
        if (Status ran = run_cli(context, {"sch", "export", "svg", "-o", sub(context, "parts"), context.input}); !ran)
          return ran;
        // A schematic gives one SVG per sheet, hence the ZIP; the board export below is a single
        // file written straight to out_name.
        return zip_folder_files(context.work_folder / "parts", context.work_folder / out_name);
      }
      return run_cli(context, {"pcb", "export", "svg", "--layers", "F.Cu,B.Cu,F.Silkscreen,Edge.Cuts", "--mode-single",
                               "-o", out, context.input});
    case KicadTarget::Bom: return run_cli(context, {"sch", "export", "bom", "-o", out, context.input});
    case KicadTarget::Gerber: {
      if (Status made = make_folder(context.work_folder / "parts"); !made) return made;
      // The plot files and the drill files go to the same folder, so that one ZIP holds both. The
      // trailing slash makes the argument name a folder.
      const std::string parts = sub(context, "parts") + "/";
      if (Status ran = run_cli(context, {"pcb", "export", "gerbers", "--board-plot-params", "-o", parts, context.input});
          !ran)
        return ran;
      if (Status ran = run_cli(context, {"pcb", "export", "drill", "-o", parts, context.input}); !ran) return ran;
      return zip_folder_files(context.work_folder / "parts", context.work_folder / out_name);
    }
  }
  // Reached only by a value outside the four cases, each of which returns.
  return Error::message("convert.no_result");
}

Status run_kicad_step(const ConversionOp& op, const ToolContext& context, const fs::path& host_input,
                      const std::string& out_name) {
  switch (op.kind) {
    case ConversionOpKind::Board: return export_kicad(context, host_input, KicadTarget::Pdf, out_name);
    case ConversionOpKind::Kicad: return export_kicad(context, host_input, op.kicad_target, out_name);
    // Any other kind is drawn as a picture, so a new op that exports something needs a case of its
    // own above.
    default: return picture(context, host_input, out_name);
  }
}

}  // namespace quendral
