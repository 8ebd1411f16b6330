#include "bench_app/run_outputs.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_app/command_line.h"

namespace kalvona::bench_app {
namespace {

// Every file output is chosen by the flag of its name (once, however often it is given), keeps
// its companion's name free and, made from a run's context, has written nothing yet.
TEST(FileOutputs, EachIsChosenByItsNameAndMadeFromTheRunsContext) {
    ASSERT_FALSE(bench::FileOutputs().empty());
    std::set<std::string_view> names;
    for (const bench::FileOutput& kind : bench::FileOutputs()) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(names.insert(kind.name).second) << "names are unique";
        EXPECT_EQ(bench::FindFileOutput(kind.name), &kind);
        EXPECT_TRUE(kind.extension.starts_with('.'));

        const std::string flag = "--" + std::string(kind.name);
        CommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine({"--run", flag, flag}, commandLine, error)) << error;
        const std::vector<std::string> chosen{std::string(kind.name)};
        EXPECT_EQ(commandLine.options.outputs, chosen);
        EXPECT_EQ(CompanionExtensions(chosen),
                  std::vector<std::string>{std::string(kind.extension)});

        bench::RunContext context;
        const std::unique_ptr<bench::FileReporter> reporter = kind.make(context);
        ASSERT_NE(reporter, nullptr);
        EXPECT_TRUE(reporter->Written().empty() && reporter->Failures().empty());

        // Nothing written, nothing to tell, nothing failed.
        RunOutputs outputs(chosen, context);
        std::ostringstream out;
        std::ostringstream err;
        outputs.Report(out, err);
        EXPECT_EQ(out.str() + err.str(), "");
        EXPECT_FALSE(outputs.Failed());
        EXPECT_EQ(outputs.KeptBeside("/tmp/Kalvona_x.xml"), "");
    }
    EXPECT_EQ(bench::FindFileOutput("xml"), nullptr);
    EXPECT_TRUE(CompanionExtensions({}).empty());
}

}  // namespace
}  // namespace kalvona::bench_app
