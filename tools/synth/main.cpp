// kvx_synth: makes all of the game's sound effects and music from a seed.
//
//   kvx_synth --out DIR --seed N [--content content/audio] [--only NAME]
//   kvx_synth --verify --out DIR
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <exception>

#include "Generator.h"

// Parses the command line, then either checks an existing output folder or generates into it, and
// turns the outcome into the exit code: 0 for success, 1 for problems found or an exception.
// Several flags write straight into one GenerateOptions, so a flag that is left out keeps that
// struct's own default.
int main(int argc, char** argv) {
  CLI::App app{"Synthesises the game's sound effects and songs into a content folder"};
  kvx::synth::GenerateOptions options;
  std::string out, content = "content/audio";
  bool verify = false;
  app.add_option("--out", out, "Content root to write Sound/ into")->required();
  app.add_option("--seed", options.seed, "Seed of every random choice; the same seed gives the same bytes");
  // The directory check runs on a value that is passed; the default is relative to the working
  // directory.
  app.add_option("--content", content, "Folder with songs.json and sounds.json")->check(CLI::ExistingDirectory);
  app.add_option("--only", options.only, "Make only this sound or song (the manifest is always complete)");
  app.add_option("--jobs", options.jobs, "Threads (default: one per core, at most 8)");
  app.add_option("--quality", options.oggQuality, "Ogg Vorbis quality, 0 to 1")->check(CLI::Range(0.0, 1.0));
  app.add_flag("--verify", verify, "Check the files already in --out instead of making them");
  app.add_flag("--quiet", options.quiet, "Print nothing but errors");
  // This macro returns from main on a parse error or --help, so the code below runs only after a
  // complete parse.
  CLI11_PARSE(app, argc, argv);

  try {
    if (verify) {
      std::vector<std::string> report;
      auto problems = kvx::synth::Verify(out, &report);
      if (!options.quiet)
        for (const auto& line : report) std::printf("kvx_synth: %s\n", line.c_str());
      // Problems are printed even with --quiet, so a failing quiet run still explains its exit
      // code.
      for (const auto& p : problems) std::fprintf(stderr, "kvx_synth: FAIL %s\n", p.c_str());
      if (!problems.empty()) return 1;
      if (!options.quiet) std::printf("kvx_synth: %zu files verified\n", report.size());
      return 0;
    }
    options.out = out;
    options.content = content;
    // A steady clock keeps system time changes out of the reported duration.
    auto t0 = std::chrono::steady_clock::now();
    auto result = kvx::synth::Generate(options);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!options.quiet) std::printf("kvx_synth: wrote %zu files in %.2f s\n", result.written.size(), s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvx_synth: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
