// kanafmt: formats values with the $KANA routine of a built module, loaded
// through the stand-in host exactly as the host loads it (mcn_main, the
// image information, the catalogue, $KANA).  Every run goes through one
// driver (pipeline.h): the input is cut into chunks of whole records,
// formatted (on many threads by workers at once) and written in input
// order, with the same output, messages and report on any number of
// threads.
//
// Exit status (exit_status.h): a data error (unreadable file, a value that
// cannot be converted, a module that does not load) is EXIT_DATA, a usage
// error EXIT_USAGE.  Every record read produces one record written, errors
// included.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "standin/module_faults.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "tools/kanafmt/about.h"
#include "tools/kanafmt/call_watch.h"
#include "tools/kanafmt/command_line.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/known_answers.h"
#include "tools/kanafmt/named_fields.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/pipeline.h"
#include "tools/kanafmt/progress.h"
#include "tools/kanafmt/report.h"
#include "tools/kanafmt/settings.h"
#include "tools/kanafmt/terminal.h"
#include "tools/kanafmt/variable_records.h"

namespace {

// The module of the run, for the watch on its calls.
std::string run_module;

[[noreturn]] void call_too_long(const late_call &where, std::chrono::seconds limit)
{
    const std::string value = where.input == nullptr
                                  ? "a value of kanafmt's check before the run"
                                  : "record " + std::to_string(where.record) + " of " + *where.input;
    std::fprintf(stderr, "kanafmt: the module %s gave no answer within %lld seconds to %s; 'kanafmt --about %s' checks it\n",
                 run_module.c_str(), static_cast<long long>(limit.count()), value.c_str(), run_module.c_str());
    std::_Exit(EXIT_DATA);
}

}  // namespace

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // Buffers of long records go back to the system when freed, whichever
    // thread had them; glibc's sliding threshold would keep them in each
    // thread's arena, and memory would grow with the threads (16 MiB
    // records on 16 threads: 534 MB at the peak, 251 MB with this).
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
    use_utf8_console_messages();
    use_binary_standard_streams();
    arguments args(argc, argv);
    options o;
    if (const int status = parse_options(args.count(), args.values(), o); status >= 0)
        return finish_standard_output(status);
    if (const int status = apply_copybook(o); status >= 0)
        return finish_standard_output(status);
    if (!expand_file_patterns(o.files))
        return EXIT_DATA;

    if (!o.about.empty())
        return finish_standard_output(about_module(module_file(o.about), stdout));

    converter conv(o.enc);
    if (!conv.ready()) {
        std::fprintf(stderr, "kanafmt: %s\n", conv.error().c_str());
        return EXIT_DATA;
    }
    const std::string module_path =
        o.module_path.empty() ? standin::default_module_path() : module_file(o.module_path);
    // A module that passes the file check and still faults ends the run
    // with a line that names it (standin/module_faults.h says how).
    standin::end_on_module_fault("kanafmt", module_path, EXIT_DATA);
    standin::module m;
    if (!m.load(module_path)) {
        std::fprintf(stderr, "kanafmt: %s\n", m.error().c_str());
        return EXIT_DATA;
    }
    standin::host host;
    host.record_calls(false);  // a long run must not keep a record of every call
    // The settings of the run, the same on every thread that formats: set
    // once, for all of them.
    host.answer_every_thread({static_cast<uint8_t>(o.dbcs ? 1 : 0), encoding_form_of(o.enc).dbcs_type});
    const standin::binding binding = standin::bind(m, host.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "kanafmt: %s: %s\n", module_path.c_str(), binding.error.c_str());
        return EXIT_DATA;
    }
    // No call waits for ever, and the module proves itself on values of
    // kanafmt's own before any input is read (known_answers.h).
    run_module = module_path;
    watch_module_calls(call_too_long);
    if (const std::string wrong = first_check(binding.format, host); !wrong.empty()) {
        std::fprintf(stderr, "kanafmt: the module %s gives a wrong answer: %s; 'kanafmt --about %s' checks it\n",
                     module_path.c_str(), wrong.c_str(), module_path.c_str());
        return EXIT_DATA;
    }
    if (o.utf8 || o.show)
        use_utf8_console_output();

    // Only the output writes to standard output from here on, and it holds
    // back what a buffer of one piece would (output.h): the C library's
    // buffer would only copy its pieces once more.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    output out(stdout);
    block_packer packer(descriptor_form_of(o), static_cast<size_t>(o.block_size));
    if (o.bdw)
        out.pack_into_blocks(&packer);
    const settings s = settings_of(o);
    report rep(s.report);
    progress bar(is_terminal(stderr) && !is_terminal(stdout));
    // One thread when asked, or when values are typed at a terminal and
    // each must be answered at once.
    int threads = o.threads;
    if (threads == 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(DEFAULT_MAX_THREADS)));
    if (is_terminal(stdin) && std::find(o.files.begin(), o.files.end(), "-") != o.files.end())
        threads = 1;
    pipeline p(s, binding.format, rep, out, bar, threads);
    if (std::string why; !p.ready(why)) {
        std::fprintf(stderr, "kanafmt: %s\n", why.c_str());
        return EXIT_DATA;
    }
    bool failed = p.run();
    out.flush(true);
    bar.finish();
    // A reader that has gone away ends the run quietly, as SIGPIPE does on
    // Linux.
    if (out.closed())
        return EXIT_DATA;
    if (out.failed()) {
        std::fprintf(stderr, "kanafmt: cannot write the output: %s\n", out.why().c_str());
        failed = true;
    }
    rep.print(conv);
    return failed || rep.errors() > 0 ? EXIT_DATA : EXIT_DONE;
}
