// merrowin-fuzz-seeds OUTDIR: seed inputs for the datagram fuzz targets, taken from what the
// device simulator really sends. A private lab network is brought up, the simulator started in
// it with a trace, and merrowin-cli run on the PC side for a search, two site surveys and an
// upgrade; the devices' datagrams in the trace are then written as inputs in the targets'
// record format (FuzzEngine.h) under OUTDIR/TARGET/. scripts/fuzz seeds merges them into the
// committed corpora.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/ValueTables.h"
#include "protocol/wire.h"
#include "tools/lab/LabFixture.h"

namespace {

constexpr size_t kMaxInput = 4096;  // scripts/fuzz runs with -max_len=4096
constexpr size_t kMaxRecords = 64;  // the targets read no more

const char* const kMacs[] = {"02:4d:57:00:00:01", "02:4d:57:00:00:02", "02:4d:57:00:00:03"};

// "a.b.c.d:port" -> last address byte and port.
bool Endpoint(const std::string& text, int& last, int& port) {
    unsigned a, b, c, d, p;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u:%u", &a, &b, &c, &d, &p) != 5) return false;
    last = static_cast<int>(d);
    port = static_cast<int>(p);
    return true;
}

// The datagram as it went out: the header rebuilt from the trace's fields, then the payload
// (a datagram shorter than a header is in the trace whole).
std::vector<uint8_t> Datagram(const testlab::TraceRecord& r) {
    if (r.type < 0) return r.payload;
    std::vector<uint8_t> d(kHeaderSize);
    d[0] = 0x88;
    d[1] = 0x19;
    d[2] = r.apType & 0xff;
    d[3] = r.apType >> 8;
    d[4] = r.type & 0xff;
    d[5] = (r.type >> 8) & 0xff;
    d[6] = static_cast<uint8_t>(r.mcastFlag);
    const MacBytes mac = MacTextToBytes(r.mac);
    std::copy(mac.begin(), mac.end(), d.begin() + 8);
    d[14] = r.dataLen & 0xff;
    d[15] = (r.dataLen >> 8) & 0xff;
    d.insert(d.end(), r.payload.begin(), r.payload.end());
    return d;
}

// One input being put together.
class Input {
  public:
    // The selector whose port index (selector % 3) and sender (2 + selector / 4) match.
    bool Add(int senderLast, int port, const std::vector<uint8_t>& bytes) {
        const int portIndex = port == kDiscoverRecvPort ? 0 : port == kHeartbeatPort ? 1 : 2;
        int selector = (senderLast - 2) * 4;
        while (selector % 3 != portIndex) ++selector;
        return Record(static_cast<uint8_t>(selector), bytes);
    }
    // A record of length 0: 1 + selector % 128 seconds pass (the upgrade target).
    void Wait(double seconds) {
        for (long s = std::lround(seconds); s > 0;) {
            const long n = std::min<long>(s, 128);
            Record(static_cast<uint8_t>(n - 1), {});
            s -= n;
        }
    }
    bool Full(size_t next) const {
        return records_ >= kMaxRecords || bytes_.size() + 3 + next > kMaxInput;
    }
    bool Empty() const { return records_ == 0; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    bool Record(uint8_t selector, const std::vector<uint8_t>& body) {
        if (Full(body.size())) return false;
        bytes_.push_back(selector);
        bytes_.push_back(body.size() & 0xff);
        bytes_.push_back(body.size() >> 8);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        ++records_;
        return true;
    }
    std::vector<uint8_t> bytes_;
    size_t records_ = 0;
};

class Writer {
  public:
    explicit Writer(std::string dir) : dir_(std::move(dir)) {}
    void Write(const std::string& target, const std::string& name, const Input& in) {
        if (in.Empty()) return;
        const std::string folder = dir_ + "/" + target;
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.Bytes().data()),
                   static_cast<std::streamsize>(in.Bytes().size()));
        ++written_[target];
    }
    const std::map<std::string, int>& Written() const { return written_; }

  private:
    std::string dir_;
    std::map<std::string, int> written_;
};

struct Sent {
    double time;
    int sender, port, type;
    std::vector<uint8_t> bytes;
};

// The datagrams of `list`, in order, as inputs of at most kMaxInput bytes.
void WriteChunks(Writer& w, const std::string& target, const std::string& name,
                 const std::vector<Sent>& list) {
    Input in;
    int part = 0;
    for (const Sent& s : list) {
        if (in.Full(s.bytes.size())) {
            w.Write(target, name + "_" + std::to_string(part++), in);
            in = Input();
        }
        in.Add(s.sender, s.port, s.bytes);
    }
    w.Write(target, name + "_" + std::to_string(part), in);
}

int Fail(const std::string& what) {
    std::cerr << "merrowin-fuzz-seeds: " << what << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: merrowin-fuzz-seeds OUTDIR");
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);

    testlab::Lab lab(6);
    if (!lab.ok()) return Fail(lab.error());
    // Two devices of the upgrade's type, four of another; device 0 answers a survey in
    // datagrams of two entries, device 1's survey datagrams claim more entries than they hold,
    // device 4 has a Chinese name and device 5 a name that is no valid UTF-8.
    if (!lab.StartSimulator({"--count", "6", "--set", "type=14@0-1", "--set", "type=6@2-5", "--set",
                             "survey_per=2@0", "--fault", "icount_over@1", "--set",
                             "name=\xe6\xa1\xa5\xe6\x8e\xa5-4@4", "--fault", "bad_utf8_name@5",
                             "--flash-time", "2000", "--reboot-time", "3000"}))
        return Fail(lab.error());
    const std::string file = lab.dir() + "/AP-9.9.9.bin";
    std::ofstream(file, std::ios::binary) << std::string(4000 + 17, '\x5a');

    const std::string log = lab.dir() + "/cli.out";
    const std::vector<std::vector<std::string>> runs = {
        {MERROWIN_CLI, "discover", "--seconds", "15", "--expect", "6"},
        {MERROWIN_CLI, "survey", kMacs[0], "--seconds", "10"},
        {MERROWIN_CLI, "survey", kMacs[1], "--seconds", "10"},
        {MERROWIN_CLI, "upgrade", file, kMacs[0], kMacs[1], kMacs[2], "--format", "json"}};
    for (const auto& run : runs) {
        std::cerr << "merrowin-fuzz-seeds: merrowin-cli " << run[1] << "\n";
        const int rc = lab.Run("pc", run, log, 300000);
        if (rc != 0)
            std::cerr << "merrowin-fuzz-seeds: merrowin-cli " << run[1] << " exit " << rc << "\n";
    }
    lab.StopSimulator();

    // What the devices sent the PC, per device.
    std::map<int, std::vector<Sent>> byDevice;
    for (const testlab::TraceRecord& r : lab.ReadTrace()) {
        int sender, from, last, port;
        if (r.dir != "tx" || !Endpoint(r.from, sender, from) || !Endpoint(r.to, last, port))
            continue;
        byDevice[sender].push_back({r.time, sender, port, r.type, Datagram(r)});
    }
    if (byDevice.empty()) return Fail("the trace holds nothing the devices sent");

    Writer w(out);
    std::vector<Sent> upgrade;
    for (const auto& [sender, list] : byDevice) {
        const std::string dev = "dev" + std::to_string(sender);
        // The first datagram of each type, in order: the engine's receive path.
        std::vector<Sent> kinds;
        for (const Sent& s : list) {
            if (std::none_of(kinds.begin(), kinds.end(),
                             [&](const Sent& k) { return k.type == s.type; }))
                kinds.push_back(s);
        }
        WriteChunks(w, "fuzz_engine_datagram", dev, kinds);
        // Each survey answer on its own.
        std::vector<Sent> survey;
        int answers = 0;
        for (size_t i = 0; i <= list.size(); ++i) {
            if (i < list.size() && list[i].type == VALTO_APSearchApRequest) {
                survey.push_back(list[i]);
                continue;
            }
            if (survey.empty()) continue;
            WriteChunks(w, "fuzz_survey_report", dev + "_answer" + std::to_string(answers++),
                        survey);
            survey.clear();
        }
        // The upgrade's datagrams, and the device's discovery answer and report as it comes
        // back, of the devices that were upgraded.
        const auto upgraded = std::find_if(list.begin(), list.end(), [](const Sent& s) {
            return s.type == VALTO_APUpgradeRequest;
        });
        bool found = false, reported = false;
        for (auto it = upgraded; it != list.end(); ++it) {
            const int t = it->type;
            const bool again = (t == VALTO_APDiscoverRequest && !found) ||
                               (t == VALTO_APConfigRequest && !reported);
            if (t == VALTO_APUpgradeRequest || t == VALTO_APUpgradeStatus ||
                t == VALTO_APUpgradeStartRequest || again)
                upgrade.push_back(*it);
            found = found || t == VALTO_APDiscoverRequest;
            reported = reported || t == VALTO_APConfigRequest;
        }
    }
    // The upgrade as it went, every device together, with the seconds between the datagrams;
    // it starts at the first answer to an order.
    std::stable_sort(upgrade.begin(), upgrade.end(),
                     [](const Sent& a, const Sent& b) { return a.time < b.time; });
    const auto first = std::find_if(upgrade.begin(), upgrade.end(),
                                    [](const Sent& s) { return s.type == VALTO_APUpgradeRequest; });
    Input in;
    double at = first != upgrade.end() ? first->time : 0;
    int part = 0;
    for (auto it = first; it != upgrade.end(); ++it) {
        if (in.Full(it->bytes.size() + 3)) {
            w.Write("fuzz_upgrade_report", "upgrade_" + std::to_string(part++), in);
            in = Input();
        }
        in.Wait(it->time - at);
        at = it->time;
        in.Add(it->sender, it->port, it->bytes);
    }
    w.Write("fuzz_upgrade_report", "upgrade_" + std::to_string(part), in);

    for (const auto& [target, n] : w.Written())
        std::cout << "merrowin-fuzz-seeds: " << target << ": " << n << " inputs\n";
    return 0;
}
