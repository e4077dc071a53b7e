// Runs one end-to-end scenario: a JSON file of game runs, each a kovalux
// process with its own data dir (one per device name) and a shared cloud dir
// in a fresh temp dir, and checks exit codes, the harness's JSON lines,
// standard error and the files left behind.
//
//   kvx_e2e_runner KOVALUX SCENARIO.json
//
// Scenario: {"about": TEXT, "runs": [RUN, ...]}. A run:
//   "device"    data dir name under the temp dir (default "A")
//   "cloud"     cloud dir name under the temp dir (default "cloud")
//   "script"    steps, written to a file and run with --headless --script ("{tmp}" and "{data}" replaced)
//   "scriptText" the script file's text as it is (for scripts that are not JSON)
//   "scriptPath" a script path given as it is ("{tmp}" is the temp dir)
//   "args"      more arguments; without a script the run gets --headless and these
//   "ownDirs"   false: no --data-dir/--cloud-dir (the defaults from the environment apply)
//   "env"       variables to set; "unsetEnv": names to remove
//   "files"     {name: text} written into the data dir before the run (names may hold folders)
//   "exit"      expected exit code (default 0)
//   "timeoutSeconds" how long the run may take before it is killed (default 60)
//   "values"    {step index: expected value} for the query lines
//   "errors"    {step index: text} for query lines that must carry an error containing the text
//   "lines"     how many query lines to expect when the game quits before the end (default: one per query)
//   "stdout"    texts standard output must contain (scripts with a non-zero exit print nothing)
//   "stderr"    texts standard error must contain
//   "exists"    paths that must exist afterwards, with "{tmp}" and "{data}" replaced;
//               an entry {"prefix": P, "text": T} needs a file whose path starts with P holding T
//   "absent"    paths that must not exist afterwards
//
// KVX_E2E_SHOW=1 prints every run's standard output and error, not only a failed one's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kRunTimeoutSeconds = 60;   // a run's default limit; "timeoutSeconds" gives another

struct Result {
    int exitCode = -1;
    std::string out, err;
    bool timedOut = false;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// Starts argv[0] with the given environment (no shell) and collects both streams.
Result Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutSeconds) {
    Result r;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        r.err = "pipe failed";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        r.err = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return r;
}

// Equal JSON, with numbers that are not both integers equal to a relative
// 1e-6: game time adds float frame steps, so 3 x 0.02 s reads 0.0599999986.
bool Near(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_integer() && b.is_number_integer()) return a == b;
        const double x = a.get<double>(), y = b.get<double>();
        return std::fabs(x - y) <= 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!Near(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        for (const auto& [k, v] : a.items())
            if (!b.contains(k) || !Near(v, b[k])) return false;
        return true;
    }
    return a == b;
}

class Checker {
public:
    explicit Checker(std::string where) : where(std::move(where)) {}
    void Fail(const std::string& what) {
        std::cerr << where << ": " << what << "\n";
        ++failures;
    }
    int failures = 0;
    std::string where;
};

std::vector<std::string> Environment(const Json& run, const std::string& tmp) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The game's own defaults must never reach the real home of whoever runs the tests.
    env["HOME"] = tmp + "/home";
    env["XDG_DATA_HOME"] = tmp + "/xdg-data";
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    if (run.contains("unsetEnv"))
        for (const auto& name : run["unsetEnv"]) env.erase(name.get<std::string>());
    if (run.contains("env"))
        for (const auto& [k, v] : run["env"].items()) env[k] = Replace(v.get<std::string>(), "{tmp}", tmp);
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

void CheckQueryLines(const Json& run, const Result& r, Checker& c) {
    const Json& script = run["script"];
    std::vector<size_t> queries;
    for (size_t i = 0; i < script.size(); ++i)
        if (script[i].is_object() && script[i].contains("query")) queries.push_back(i);

    std::map<size_t, Json> values;
    std::istringstream lines(r.out);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        Json j;
        try {
            j = Json::parse(line);
        } catch (const std::exception& e) {
            c.Fail("standard output holds a line that is not JSON: " + line);
            continue;
        }
        if (!j.is_object() || !j.contains("step") || !j.contains("query") || !j.contains("value") || !j["step"].is_number_unsigned()) {
            c.Fail("a line lacks step, query or value: " + line);
            continue;
        }
        const size_t step = j["step"].get<size_t>();
        if (n >= queries.size() || queries[n] != step) {
            c.Fail("line " + std::to_string(n) + " answers step " + std::to_string(step) + ", expected the queries in order");
        } else if (j["query"] != script[step]) {
            c.Fail("step " + std::to_string(step) + " echoes " + j["query"].dump() + " for " + script[step].dump());
        }
        const std::string stepKey = std::to_string(step);
        const Json expectedErrors = run.value("errors", Json::object());
        if (expectedErrors.contains(stepKey)) {
            const std::string want = expectedErrors[stepKey].get<std::string>();
            if (!j.contains("error") || !j["error"].is_string() || j["error"].get<std::string>().find(want) == std::string::npos)
                c.Fail("step " + stepKey + " should report an error containing \"" + want + "\": " + line);
        } else if (j.contains("error")) {
            c.Fail("step " + stepKey + " reports " + j["error"].dump());
        }
        values[step] = j["value"];
        ++n;
    }
    // Every query answered, unless the script expects the game to quit first.
    const size_t expectedLines = run.contains("lines") ? run["lines"].get<size_t>() : queries.size();
    if (n != expectedLines) c.Fail("got " + std::to_string(n) + " query lines, expected " + std::to_string(expectedLines));
    if (run.contains("values")) {
        for (const auto& [k, expected] : run["values"].items()) {
            const size_t step = std::stoul(k);
            auto it = values.find(step);
            if (it == values.end()) c.Fail("no answer for step " + k);
            else if (!Near(it->second, expected)) c.Fail("step " + k + " gave " + it->second.dump() + ", expected " + expected.dump());
        }
    }
}

bool HasFileWithPrefix(const std::string& prefix, const std::string* text) {
    const fs::path p(prefix);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(p.filename().string(), 0) != 0) continue;
        if (!text) return true;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str() == *text) return true;
    }
    return false;
}

int RunScenario(const std::string& kovalux, const std::string& file) {
    Json scenario;
    try {
        std::ifstream in(file);
        scenario = Json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return 2;
    }
    char pattern[] = "/tmp/kvx-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::cerr << "cannot make a temp dir\n";
        return 2;
    }
    const std::string tmp = made;
    int failures = 0;
    const Json& runs = scenario["runs"];
    for (size_t i = 0; i < runs.size(); ++i) {
        const Json& run = runs[i];
        const std::string device = run.value("device", std::string("A"));
        const std::string data = tmp + "/" + device;
        const std::string cloud = tmp + "/" + run.value("cloud", std::string("cloud"));
        Checker c(fs::path(file).filename().string() + " run " + std::to_string(i) + " (device " + device + ")");
        auto expand = [&](std::string s) { return Replace(Replace(s, "{data}", data), "{tmp}", tmp); };

        if (run.contains("files")) {
            fs::create_directories(data);
            for (const auto& [name, text] : run["files"].items()) {
                const fs::path p = fs::path(data) / name;
                fs::create_directories(p.parent_path());
                std::ofstream(p, std::ios::binary) << text.get<std::string>();
            }
        }
        std::vector<std::string> args = {kovalux};
        if (run.contains("script") || run.contains("scriptText") || run.contains("scriptPath")) {
            std::string path = tmp + "/script-" + std::to_string(i) + ".json";
            if (run.contains("scriptPath")) path = expand(run["scriptPath"].get<std::string>());
            else std::ofstream(path) << expand(run.contains("script") ? run["script"].dump(2) : run["scriptText"].get<std::string>());
            args.insert(args.end(), {"--headless", "--script", path});
        } else if (!run.contains("args")) {
            args.push_back("--headless");
        }
        if (run.value("ownDirs", true)) args.insert(args.end(), {"--data-dir", data, "--cloud-dir", cloud});
        if (run.contains("args"))
            for (const auto& a : run["args"]) args.push_back(expand(a.get<std::string>()));

        const int limit = run.value("timeoutSeconds", kRunTimeoutSeconds);
        const Result r = Spawn(args, Environment(run, tmp), limit);
        const int expectedExit = run.value("exit", 0);
        if (r.timedOut) c.Fail("did not end within " + std::to_string(limit) + " s");
        if (r.exitCode != expectedExit) c.Fail("exit code " + std::to_string(r.exitCode) + ", expected " + std::to_string(expectedExit));
        if (run.contains("script") && expectedExit == 0) CheckQueryLines(run, r, c);
        if ((run.contains("script") || run.contains("scriptText") || run.contains("scriptPath")) && expectedExit != 0 && !r.out.empty())
            c.Fail("a failed script printed to standard output: " + r.out);
        for (const auto& t : run.value("stdout", Json::array()))
            if (r.out.find(t.get<std::string>()) == std::string::npos) c.Fail("standard output lacks \"" + t.get<std::string>() + "\"");
        for (const auto& t : run.value("stderr", Json::array()))
            if (r.err.find(t.get<std::string>()) == std::string::npos) c.Fail("standard error lacks \"" + t.get<std::string>() + "\"");
        for (const auto& e : run.value("exists", Json::array())) {
            if (e.is_string()) {
                if (!fs::exists(expand(e.get<std::string>()))) c.Fail(expand(e.get<std::string>()) + " does not exist");
            } else {
                const std::string prefix = expand(e["prefix"].get<std::string>());
                const std::string text = e.value("text", std::string());
                if (!HasFileWithPrefix(prefix, e.contains("text") ? &text : nullptr))
                    c.Fail("no file " + prefix + "*" + (e.contains("text") ? " holding " + Json(text).dump() : std::string()));
            }
        }
        for (const auto& a : run.value("absent", Json::array()))
            if (fs::exists(expand(a.get<std::string>()))) c.Fail(expand(a.get<std::string>()) + " exists");
        const char* show = std::getenv("KVX_E2E_SHOW");   // 1: every run's output, passed or not
        if (c.failures || (show && *show == '1'))
            std::cerr << "--- standard output ---\n" << r.out << "--- standard error ---\n" << r.err << "---\n";
        failures += c.failures;
    }
    std::error_code ec;
    if (failures == 0) fs::remove_all(tmp, ec);
    else std::cerr << "left " << tmp << " for a look\n";
    std::cout << fs::path(file).filename().string() << ": " << runs.size() << " runs, " << failures << " failures\n";
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kvx_e2e_runner KOVALUX SCENARIO.json\n";
        return 2;
    }
    return RunScenario(fs::absolute(argv[1]).string(), argv[2]);
}
