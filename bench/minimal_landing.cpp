// The least any implementation must do for a run, as a floor for tools/bench-run.sh to time the
// program against. It cannot generate, so it is handed the output's bytes in a side file that a
// real run wrote beforehand.
//   minimal-landing BASE BYTES OUTPUT BACKUP     a replaced output: reads every byte of BASE,
//       writes BYTES in 1 MB pieces to a temporary file beside OUTPUT, links OUTPUT as BACKUP
//       (the old backup removed first), and exchanges the temporary file and OUTPUT
//   minimal-landing --compare BASE BYTES OUTPUT  an unchanged output: reads every byte of BASE
//       and compares BYTES with OUTPUT, both mapped; exits 3 where they differ
// Exits 0 when done, 1 on a failed system call (naming it), 2 on wrong arguments.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t piece = std::size_t{1} << 20;

[[noreturn]] void fail(std::string_view what, const std::string& name) {
    std::fprintf(stderr, "minimal-landing: %.*s %s: %s\n", static_cast<int>(what.size()),
                 what.data(), name.c_str(), std::strerror(errno));
    std::exit(1);
}

// A whole file, mapped with its pages populated (each is read once, in order).
struct Mapped {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

Mapped map(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open", name);
    struct stat s {};
    if (::fstat(fd, &s) != 0) fail("fstat", name);
    Mapped m;
    m.size = static_cast<std::size_t>(s.st_size);
    if (m.size > 0) {
        void* view = ::mmap(nullptr, m.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (view == MAP_FAILED) fail("mmap", name);
        m.data = static_cast<const std::uint8_t*>(view);
    }
    ::close(fd);
    return m;
}

// Every byte of the base stage is read, as any reader must; the fold keeps the loop from being
// left out.
void read_all(const Mapped& m) {
    std::uint64_t fold = 0;
    std::size_t i = 0;
    for (; i + sizeof fold <= m.size; i += sizeof fold) {
        std::uint64_t word = 0;
        std::memcpy(&word, m.data + i, sizeof word);
        fold ^= word;
    }
    for (; i < m.size; ++i) fold ^= m.data[i];
    volatile std::uint64_t sink = fold;
    (void)sink;
}

void write_all(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, std::min(size, piece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", name);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

int replace(const std::string& base, const std::string& bytes, const std::string& output,
            const std::string& backup) {
    read_all(map(base));
    const Mapped out = map(bytes);
    const std::string temporary = output + ".minimal-landing.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("open", temporary);
    write_all(fd, out.data, out.size, temporary);
    if (::close(fd) != 0) fail("close", temporary);
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) fail("unlink", backup);
    if (::link(output.c_str(), backup.c_str()) != 0) fail("link", output);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) != 0)
        fail("renameat2", temporary);
    if (::unlink(temporary.c_str()) != 0) fail("unlink", temporary);
    return 0;
}

int compare(const std::string& base, const std::string& bytes, const std::string& output) {
    read_all(map(base));
    const Mapped expected = map(bytes);
    const Mapped old = map(output);
    const bool same = expected.size == old.size &&
                      (expected.size == 0 || std::memcmp(expected.data, old.data, old.size) == 0);
    return same ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--compare")
        return compare(argv[2], argv[3], argv[4]);
    if (argc == 5 && argv[1][0] != '-') return replace(argv[1], argv[2], argv[3], argv[4]);
    std::fputs(
        "usage: minimal-landing BASE BYTES OUTPUT BACKUP\n"
        "       minimal-landing --compare BASE BYTES OUTPUT\n",
        stderr);
    return 2;
}
