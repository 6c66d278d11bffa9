// Storage planning: before the real scan, the paths and the room on the drives
// are checked and every bank file is created empty, so that the scan passes
// only have to fill banks that exist.
//
// The banks are first planned in full without touching the disk; only a plan
// that holds every pass and fits the bank table is carried out. So a refused
// plan leaves no bank file and the temporary directories as they were.
#include "src/banks/storage_plan.h"

#include <array>
#include <vector>

#include "host/charset.h"
#include "host/exit.h"
#include "host/files.h"
#include "src/banks/bank_files.h"
#include "src/driver/message.h"
#include "src/writers/output_size.h"

namespace vantu {

namespace {

inline constexpr const char* BANK_PREFIX = "~VNT"; // begins every bank file's name

DriveSpaceSource& drive_space_source()
{
    static DriveSpaceSource source;
    return source;
}

uint8_t ask_drive(const std::string& path, uint32_t* free_bytes, uint16_t* cluster_bytes)
{
    const auto& source = drive_space_source();
    return source ? source(path, free_bytes, cluster_bytes) : drive_free_space(path, free_bytes, cluster_bytes);
}

// The one bank table of the run; it is never released.
BankTable& bank_table()
{
    static BankTable table;
    return table;
}

// The bank size of a directory: the largest multiple of its cluster size below
// 65536, one cluster less when the cluster size divides 65536 (512 gives 65024,
// 8192 gives 57344). Cluster sizes are those the host reports, 512..32768;
// anything outside is taken as the nearest of the two, so no bank exceeds the
// 65510-byte bank buffer.
uint32_t bank_size(uint16_t cluster)
{
    uint32_t c = cluster < 512 ? 512 : cluster > 32768 ? 32768 : cluster;
    return (65536 / c - 1) * c;
}

// One bank of the plan.
struct PlannedBank {
    uint8_t directory; // temporary directory 0..2
    uint32_t bytes;    // its byte count
};

enum class Plan { Complete, PassShort, TooManyBanks };

// The banks of every pass in table order: for each pass, directories 1, 2, 3
// in turn, each taking as many whole banks as its free bytes (counted per
// directory, through all passes) hold, the pass's last bank cut to what remains.
Plan plan_banks(std::array<uint32_t, 3> free, const std::array<uint16_t, 3>& cluster, unsigned passes,
                uint32_t pixels, std::vector<PlannedBank>& banks)
{
    for (unsigned pass = 0; pass < passes; ++pass) {
        uint32_t remaining = pixels;
        for (uint8_t k = 0; k < 3 && remaining > 0; ++k) {
            uint32_t size = bank_size(cluster[k]);
            uint32_t whole = free[k] / size;
            for (uint32_t i = 0; i < whole && remaining > 0; ++i) {
                if (remaining < size)
                    size = remaining;
                if (banks.size() == BANK_TABLE_RECORDS)
                    return Plan::TooManyBanks;
                banks.push_back({k, size});
                free[k] -= size;
                remaining -= size;
            }
        }
        if (remaining > 0)
            return Plan::PassShort;
    }
    return Plan::Complete;
}

} // namespace

void set_drive_space_source(DriveSpaceSource source) { drive_space_source() = std::move(source); }

PlanResult storage_plan(OutputSpec& output, ImageGeometry& geometry)
{
    BankTable& table = bank_table();
    table.assign(BANK_TABLE_RECORDS, BankFile{});
    output.bank_table = &table;
    output.bank_count = 0;

    uint32_t free0 = 0;
    uint16_t cluster0 = 0;
    std::array<uint32_t, 3> free{};
    std::array<uint16_t, 3> cluster{};
    std::array<uint8_t, 3> drive{};
    uint8_t d0 = ask_drive(output.file_name, &free0, &cluster0);
    for (std::size_t k = 0; k < 3; ++k)
        drive[k] = ask_drive(output.temp_dir[k], &free[k], &cluster[k]);
    if (d0 == NO_DRIVE)
        return PLAN_BAD_OUTPUT_PATH;
    for (uint8_t d : drive) {
        if (d == NO_DRIVE)
            return PLAN_BAD_TEMP_PATH;
    }

    // Each temporary drive counted once.
    uint32_t total = free[0];
    if (drive[1] != drive[0])
        total = host::saturating_add(total, free[1]);
    if (drive[2] != drive[0] && drive[2] != drive[1])
        total = host::saturating_add(total, free[2]);
    uint32_t pixels = uint32_t{geometry.width} * geometry.height;
    uint64_t need = uint64_t{pixels} * output.channels;
    if (total < need)
        return PLAN_NO_TEMP_ROOM;
    if (free0 < output_size(geometry, output))
        return PLAN_NO_OUTPUT_ROOM;

    std::vector<PlannedBank> banks;
    switch (plan_banks(free, cluster, output.channels, pixels, banks)) {
    case Plan::TooManyBanks:
        msg_print(host::tx("画像が大きすぎます."));
        host::exit_program(255);
    case Plan::PassShort:
        // The drives have the room, but not in whole banks of their cluster
        // sizes: the scan could not store every pass.
        return PLAN_NO_TEMP_ROOM;
    case Plan::Complete:
        break;
    }

    for (auto& dir : output.temp_dir)
        dir += BANK_PREFIX;
    for (const PlannedBank& bank : banks) {
        uint16_t number = output.bank_count;
        bank_create(number, &output.temp_dir[bank.directory], bank.bytes, &table[number]);
        output.bank_count = static_cast<uint16_t>(number + 1);
    }
    return PLAN_OK;
}

} // namespace vantu
