// The driver: the one sequence of a run, from the defaults to the exit status.
//
// It builds the settings from defaults, VNT, the saved-settings file and the
// command line; asks before replacing an output file; sets up the graphics
// screen; offers the trial read; runs the framing screen; saves the settings;
// plans the storage and runs the one real scan. Every way out goes through
// host::exit_program(), which runs the cleanups.
#include "src/driver/main_flow.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "host/console.h"
#include "host/env.h"
#include "host/exit.h"
#include "host/files.h"
#include "host/path_fault.h"
#include "host/reason.h"
#include "host/temp_dir.h"
#include "src/banks/bank_files.h"
#include "src/banks/storage_plan.h"
#include "src/cmdline/long_options.h"
#include "src/cmdline/option_parser.h"
#include "src/cmdline/usage.h"
#include "src/driver/free_space.h"
#include "src/driver/message.h"
#include "src/driver/preview_file.h"
#include "src/driver/scan_settings.h"
#include "src/driver/settings_file.h"
#include "src/driver/temp_dirs.h"
#include "src/driver/trial_read.h"
#include "src/pc98/display.h"
#include "src/pc98/keyboard.h"
#include "src/pc98/palette.h"
#include "src/pc98/vram.h"
#include "src/preview/framing.h"
#include "src/scan/scan_run.h"
#include "src/writers/raw_writer.h"

namespace vantu {

namespace {

using host::tx;

[[noreturn]] void refuse(std::string_view utf8_text, int status = 255)
{
    msg_print(tx(utf8_text));
    host::exit_program(status);
}

[[noreturn]] void refuse_too_long() { refuse("パス名またはオプションが長すぎます."); }

// A path that would not fit the host's capacity is refused, never truncated.
void check_path_length(const std::string& path)
{
    if (path.size() > host::max_path_bytes)
        refuse_too_long();
}

// The refusal of an output path, with the reason line: `why`, else what the
// system says of the path or of its directory.
[[noreturn]] void refuse_output_path(const std::string& path, std::string why = "")
{
    msg_bad_output_path(path);
    if (why.empty()) {
        why = host::path_fault(path, false);
        if (why.empty() || host::path_kind(path) == host::PathKind::Missing) {
            auto slash = path.rfind('/');
            std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
            why = host::path_fault(dir, true);
        }
    }
    if (!why.empty())
        host::reason_line(why);
    host::exit_program(255);
}


bool ends_with_slash(const std::string& s) { return !s.empty() && s.back() == '/'; }

// The last path component: what follows the last "/".
std::string_view last_component(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

void free_space_for_framing(ScanSettings& s)
{
    std::array<uint32_t, 3> f{0, 0, 0};
    uint16_t c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        drive_free_space(s.output.temp_dir[k], &f[k], &c[k]);
    uint32_t fo = 0;
    uint16_t co = 0;
    drive_free_space(s.output.file_name, &fo, &co);
    s.output.cluster_bytes = co;
    s.free_space = framing_free_space(f, fo, co);
}

void reset_frame_to_defaults(ScanSettings& s)
{
    const ScanSettings defaults;
    s.geometry.x_res_unit = 0;
    s.geometry.x_res = defaults.geometry.x_res;
    s.geometry.y_res_unit = 0;
    s.geometry.y_res = defaults.geometry.y_res;
    s.geometry.width = defaults.geometry.width;
    s.geometry.height = defaults.geometry.height;
    s.frame = defaults.frame;
}

bool is_yes(int key) { return key == 'Y' || key == 'y'; }

// The directory part of a path, with its final "/".
std::string directory_part(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A bank file's own name: "~VNT", three hexadecimal digits, ").TMP".
bool is_bank_name(std::string_view name)
{
    return name.size() == 12 && name.substr(0, 4) == "~VNT" && is_hex_digit(name[4]) && is_hex_digit(name[5]) &&
           is_hex_digit(name[6]) && name.substr(7) == ").TMP";
}

// Refuses, before anything is scanned or asked, an output name that can never
// receive the picture: a directory (".", ".." among them), a bank name in one
// of the temporary directories (the writer would read that bank back and delete
// it, and a later run takes such a file for a dead run's bank), and for the
// raw formats a FAL name at which something other than a regular file stands
// (the FAL file replaces an earlier one, never a link or a directory). A name
// whose temporary sibling would not fit the host's capacity is too long.
void check_output_name(const ScanSettings& s)
{
    const std::string& name = s.output.file_name;
    const std::string dir = directory_part(name);
    if (dir.size() + host::temporary_name_bytes > host::max_path_bytes)
        refuse_too_long();
    const std::string_view own = last_component(name);
    if (own == "." || own == ".." || host::path_kind(name) == host::PathKind::Directory)
        refuse_output_path(name);
    // The names of the run's own files in a temporary directory: writing the
    // picture there would destroy that file, and a later run would take the
    // picture for it.
    const bool bank = is_bank_name(own);
    if (bank || own == SETTINGS_FILE_NAME || own == PREVIEW_FILE_NAME || own == host::lock_file_name) {
        for (const auto& temp : s.output.temp_dir) {
            if (!host::same_file(dir, temp))
                continue;
            if (bank)
                refuse_output_path(name, name + ": the name of a bank file in a temporary directory");
            refuse_output_path(name, name + ": the name of a file of the run's own in a temporary directory");
        }
    }
    if (s.output.format == FORMAT_RAW) {
        const std::string fal_name = fal_file_name(name);
        host::PathKind fal = host::path_kind(fal_name);
        if (fal != host::PathKind::Missing && fal != host::PathKind::Regular)
            refuse_output_path(fal_name, fal_name + ": not a regular file");
    }
}

// The first phase: the defaults, VNT, and the words that end the run before
// anything else is done (no arguments, --help, --version).
void settings_from_environment(ScanSettings& s, int argc, char** argv)
{
    s = ScanSettings{};

    // Options of the environment variable VNT, in the mode that ignores the
    // options which act at once.
    if (auto vnt = host::env("VNT")) {
        if (vnt->size() + 1 > MAX_OPTION_LINE) {
            msg_print(tx("パス名またはオプションが長すぎます."));
            refuse("環境変数を確認して下さい.");
        }
        if (parse_options(s, PARSE_ENVIRONMENT, *vnt + " ") != 0)
            refuse("環境変数を確認して下さい.");
    }

    if (argc <= 1) {
        usage_show(1);
        host::exit_program(0);
    }

    // The words a Linux user tries first, alone on the command line: the
    // texts of "-h" and "-#", ending the run as a finished one (any other
    // "--" word goes on to the parser, which refuses it). The usage text fits
    // one page, so it needs no pager and no screen; "--help" gives it in the
    // user's language, "-h" exactly as the program's own text.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        usage_show_in_user_language();
        host::exit_program(0);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        version_show();
        host::exit_program(0);
    }
}

// The temporary directories, the saved settings and the command line, then
// the check that a format and a file name were given.
void settings_from_command_line(ScanSettings& s, const std::vector<std::string>& words)
{
    // The directory of the saved settings is the run's before they are read.
    resolve_temp_dirs(s.output);
    claim_temp_dir(s.output.temp_dir[0]);
    s.settings_file = s.output.temp_dir[0] + SETTINGS_FILE_NAME;
    check_path_length(s.settings_file);
    settings_load(s, s.settings_file);

    // Each word of the command line is one token, blanks and all.
    if (parse_option_words(s, PARSE_COMMAND_LINE, words) != 0)
        host::exit_program(255);

    // Directories given on the command line end in "/" too; each directory
    // is checked and becomes the run's before anything is done there.
    for (auto& dir : s.output.temp_dir) {
        if (!ends_with_slash(dir))
            dir += '/';
        check_path_length(dir);
    }
    for (const auto& dir : s.output.temp_dir)
        claim_temp_dir(dir);
    host::set_spool_directory(s.output.temp_dir[0]);

    if (s.output.format == FORMAT_NONE || s.output.file_name.empty())
        refuse("画像ファイル形式とファイル名を指定して下さい.");

    s.mode.scan_channels = s.output.channels;
}

// The output name completed and checked, and the question before an existing
// output file is replaced. With --replace there is no question and the old
// file stays: the writer puts the new one in its place once it is whole.
void prepare_output_file(ScanSettings& s)
{
    // The extension goes on when the file's own name has no ".".
    if (last_component(s.output.file_name).find('.') == std::string_view::npos)
        s.output.file_name += s.output.extension;
    check_path_length(s.output.file_name);
    check_output_name(s);

    int probe = file_probe(s.output.file_name);
    if (probe == host::dos_file_exists && s.replace_output)
        return;
    if (probe == host::dos_file_exists) {
        msg_print(tx("\e[31m") + host::user_text(s.output.file_name) + tx(" は,\e[m"));
        msg_print(tx("\e[31mすでに存在しています.  \e[33m[ESC]:中止  \e[m[Y]:上書き(削除)して続行"));
        if (!is_yes(host::console_read_key("the question whether to replace " + s.output.file_name +
                                           " waits for a key: y in VANTU_KEYS (or --replace) replaces it, any "
                                           "other key stops")))
            refuse("中止しました.", 0);
        // A file that cannot be deleted could not be replaced after the scan either.
        int deleted = host::file_delete(s.output.file_name);
        if (deleted != host::dos_ok && deleted != host::dos_file_not_found)
            refuse_output_path(s.output.file_name);
    } else if (probe != 0) {
        refuse_output_path(s.output.file_name);
    }
}

// The graphics screen, then the saved preview picture or a trial read (unless
// the offer is switched off, or --frame has chosen the frame).
void preview_phase(ScanSettings& s)
{
    disp_graphics_mode(0xC0, 0, 0);
    disp_analog_mode(1);
    disp_graphics_on();

    if (s.preview_mode == PREVIEW_MODE_OFF || s.given_frame)
        return;
    s.preview_file = s.output.temp_dir[0] + PREVIEW_FILE_NAME;
    check_path_length(s.preview_file);
    raw_write_console("\e*");
    pal_load_scaled(-255, GreyPalette);
    bool trial = false;
    if (preview_load(s.preview_file) != 0) {
        msg_print(host::user_text(s.preview_file) + tx(" が見つかりません."));
        trial = true;
    } else {
        pal_load_scaled(-64, GreyPalette);
        msg_print(tx("\e[33m試し読みしますか ? \e[m[Y]:する  \e[31m[ﾘﾀｰﾝ]:しない  \e[36m[ESC]:中止\e[m"));
        int key = host::console_read_key("the trial-read question waits for a key: y in VANTU_KEYS reads the "
                                         "bed anew, RET keeps the saved picture, ESC stops (-pss- or --frame "
                                         "skips the question)");
        if (key == 0x1B)
            refuse("中止しました.", 0);
        if (is_yes(key)) {
            reset_frame_to_defaults(s);
            trial = true;
        }
    }
    if (trial) {
        // A read the user stopped ends as a choice (0); a failed one as a fault.
        int16_t read = trial_read(s.preview_fill, s.ports.status_port, s.ports.data_port);
        if (read != 0)
            host::exit_program(read == SCAN_CANCELLED ? 0 : 255);
        preview_save(s.preview_file);
    }
}

// The frame of --frame, taken as the framing screen takes a confirmed one.
// Where the framing screen would refuse Return for want of room, the run ends
// here, with the room's reason line.
void take_given_frame(ScanSettings& s)
{
    s.frame = *s.given_frame;
    const uint32_t size = framing_take(&s.mode, &s.geometry, s.frame, &s.output);
    if (size > s.free_space) {
        host::reason_line("--frame: " + room_reason(size, s.free_space));
        host::exit_program(255);
    }
}

// The free space, the framing screen (or the frame of --frame) and the saved
// settings; ESC on the framing screen ends the run here.
void framing_phase(ScanSettings& s)
{
    free_space_for_framing(s);

    int16_t framing = 0;
    if (s.given_frame)
        take_given_frame(s);
    else
        framing = framing_run(s.free_space, &s.mode, &s.geometry, &s.frame, &s.output);

    if (settings_save(s, s.settings_file) == -1)
        msg_print(tx("\e[31m初期値保存ファイルが書き込めませんでした.\e[m"));

    if (framing != 0)
        refuse("中止します.", 0);
}

// The screen cleared and the storage planned; a refusal of the plan ends the
// run with its message.
void storage_phase(ScanSettings& s)
{
    raw_write_console("\e*");
    vram_clear();

    switch (storage_plan(s.output, s.geometry)) {
    case PLAN_BAD_OUTPUT_PATH: refuse_output_path(s.output.file_name);
    // Every temporary directory was checked when it was claimed: no path to name.
    case PLAN_BAD_TEMP_PATH:
        msg_bad_temp_path("");
        host::exit_program(255);
    case PLAN_NO_TEMP_ROOM: refuse("テンポラリファイルを作成するドライブの残り容量が足りません.");
    case PLAN_NO_OUTPUT_ROOM: refuse("ファイル保存するドライブの残り容量が足りません.");
    default: break;
    }
}

// The live-display layout, the one real scan and the exit status it gives.
[[noreturn]] void scan_phase(ScanSettings& s)
{
    if (s.geometry.width < 640)
        s.view.blocks_per_band = static_cast<uint16_t>(s.geometry.width / 8);
    if (s.geometry.height < 400)
        s.view.bands = static_cast<uint16_t>(s.geometry.height / 8);

    int16_t r = scan_run(s.ports.status_port, s.ports.data_port, s.mode, s.geometry, s.view, s.output,
                         tx("読み取り中です."));
    if (r != 0) {
        if (s.output.bank_table != nullptr) {
            for (uint16_t i = 0; i < s.output.bank_count && i < s.output.bank_table->size(); ++i)
                bank_delete(&(*s.output.bank_table)[i]);
        }
        host::exit_program(255);
    }

    raw_write_console("\x07");
    kbd_reset();
    host::exit_program(0);
}

} // namespace

void vantu_main(int argc, char** argv, const std::function<void()>& start_platform)
{
    ScanSettings& s = scan_settings();
    settings_from_environment(s, argc, argv);
    // Our long options come out of the command line's words first: the log
    // follows them from the start.
    std::vector<std::string> words(argv + 1, argv + argc);
    set_run_long_options(take_long_options(words));
    // Host settings, the virtual machine and the scanner.
    start_platform();
    settings_from_command_line(s, words);
    prepare_output_file(s);
    preview_phase(s);
    framing_phase(s);
    storage_phase(s);
    scan_phase(s);
}

} // namespace vantu
