// SPDX-License-Identifier: MIT
#include "output_file.h"

#include "sound_file_errors.h"
#include "stop_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace morvane_render {

namespace {

// Follows symbolic links (to a target that may not exist yet), at most 40 of them. A link to
// something with no name of its own (/dev/stdout to "pipe:[123]") is not followed.
std::string resolve_links(std::string path) {
    // Each pass resolves one link with lstat, which looks at the link itself. A name that doesn't
    // exist makes lstat fail and is returned as it stands, so a dangling link still yields the
    // path to create. The bound ends a cycle such as a -> b -> a.
    for (int k = 0; k < 40; ++k) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), PATH_MAX);
        if (length <= 0)
            return path;
        const std::string to(target.data(), static_cast<std::size_t>(length));
        if (to[0] != '/' && to.find(":[") != std::string::npos && to.find('/') == std::string::npos)
            return path; // pipe:[N], socket:[N], anon_inode:[...]: the kernel's, not a name
        const auto slash = path.rfind('/');
        // A relative target counts from the directory of the link, not from the working directory:
        // /a/link holding "real.wav" becomes /a/real.wav. An absolute target, or a link named
        // without a slash, replaces the whole path.
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return path;
}

// A FIFO with a name in the file system, rather than a pipe (a shell's "|").
bool is_named_fifo(const std::string& path) {
    struct stat own {};
    const std::string resolved = resolve_links(path);
    // lstat rather than stat: resolve_links stops at a "pipe:[N]" link, which is still a symbolic
    // link here and gives false, while a path made by mkfifo is the FIFO itself and gives true.
    return lstat(resolved.c_str(), &own) == 0 && S_ISFIFO(own.st_mode);
}

// --no-clobber's rename: the name is made only if there is none, with no moment in which a file
// that appeared during the render could be replaced (errno EEXIST then). A file system without
// RENAME_NOREPLACE gets a hard link and the temporary name's removal, which is as safe.
bool place_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These three codes say that the flag or the call is not supported. Every other error ends
    // here with errno untouched, because commit() reads it to tell EEXIST from a real failure.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // link() also refuses an existing name with EEXIST, so both ways report a late arrival alike.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

} // namespace

// After a successful commit() temporary_ is empty, so abandon() removes nothing. After an early
// return it deletes the partial file. The unnamed file's descriptor is closed here because its
// writer was told not to.
Output::~Output() {
    abandon();
    if (unnamed_ >= 0)
        close(unnamed_);
}

bool Output::start(int fd, bool close_fd, SF_INFO& info, const OutputTags& tags,
                   std::string& error) {
    // The whole format value is compared, so only plain float WAV takes this branch; PCM WAV and
    // float RF64 go to libsndfile.
    if (info.format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT)) {
        wav_ = std::make_unique<FloatWavWriter>();
        if (wav_->open(fd, close_fd, info.channels, info.samplerate, tags.software, tags.comment,
                       error))
            return true;
        // Dropping the writer makes is_open() false again, so a later abandon() does not try to
        // finish a file that was not started.
        wav_.reset();
        return false;
    }
    file_ = sf_open_fd(fd, SFM_WRITE, &info, close_fd ? SF_TRUE : SF_FALSE);
    if (file_ == nullptr) {
        error = sound_file_error(nullptr);
        if (close_fd)
            close(fd);
        return false;
    }
    // The strings are set before the first frame is written, while the header can still take them.
    sf_set_string(file_, SF_STR_SOFTWARE, tags.software.c_str());
    if (!tags.comment.empty())
        sf_set_string(file_, SF_STR_COMMENT, tags.comment.c_str());
    // Without this, a sample beyond full scale, say 1.2 in pcm16, would wrap to the opposite sign
    // instead of stopping at the largest value.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool Output::write(const double* samples, long frames, std::string& error) {
    if (wav_ != nullptr)
        return wav_->write(samples, frames, error);
    if (sf_writef_double(file_, samples, frames) == frames)
        return true;
    error = sound_file_error(file_);
    return false;
}

// Closes whichever file is open; false when its last data or header could not be written.
bool Output::finish_file() {
    bool ok = true;
    if (wav_ != nullptr) {
        std::string ignored;
        ok = wav_->finish(ignored);
        wav_.reset();
    }
    if (file_ != nullptr) {
        // sf_close stands first in the expression so that it runs even when ok is already false;
        // it frees the handle whatever it returns, hence the null pointer below.
        ok = sf_close(file_) == 0 && ok;
        file_ = nullptr;
    }
    return ok;
}

bool Output::open_unnamed(const std::string& directory, SF_INFO& info, const OutputTags& tags,
                          std::string& error) {
    std::string name = directory + "/morvane-render-XXXXXX";
    // The size excludes the terminating zero, so a name of exactly kUnfinishedPathSize characters
    // is refused too.
    if (name.size() >= kUnfinishedPathSize) {
        error = "cannot make a file for standard output in " + directory +
                ": the directory's name is too long";
        return false;
    }
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    unnamed_ = mkstemp(buffer.data());
    if (unnamed_ < 0) {
        error =
            "cannot make a file for standard output in " + directory + ": " + std::strerror(errno);
        return false;
    }
    // The name exists only from mkstemp to unlink; registering it covers a stop signal in between.
    // After unlink the data lives on for as long as unnamed_ is open.
    set_unfinished_file(buffer.data()); // until it has no name
    unlink(buffer.data());
    set_unfinished_file(nullptr);
    // close_fd is false, so finishing the file leaves unnamed_ open for read_back(). Closing it
    // would free the data, since no name is left to open it by.
    if (!start(unnamed_, false, info, tags, error)) {
        error = "cannot write standard output's file: " + error;
        return false;
    }
    return true;
}

int Output::read_back() const {
    // Writing left the offset elsewhere, so it is moved to the start before the copy. A failed
    // lseek gives -1, which copy_to_stdout() reports from errno.
    return unnamed_ >= 0 && lseek(unnamed_, 0, SEEK_SET) == 0 ? unnamed_ : -1;
}

bool Output::open(const std::string& path, SF_INFO& info, const OutputTags& tags, bool no_clobber,
                  std::string& error) {
    no_clobber_ = no_clobber;
    struct stat existing {};
    // What the name stands for, through every link (/dev/stdout included).
    if (stat(path.c_str(), &existing) == 0 &&
        (S_ISFIFO(existing.st_mode) || S_ISSOCK(existing.st_mode))) {
        if (S_ISSOCK(existing.st_mode))
            error = "cannot write " + path +
                    ": it is a socket; a WAV file needs a file it can seek in (use -o - to "
                    "write to standard output)";
        else if (is_named_fifo(path))
            error = "cannot write " + path +
                    ": it is a FIFO; a WAV file needs a file it can seek in (write a file, then "
                    "copy it)";
        else
            error = "cannot write " + path +
                    ": it is a pipe, and a WAV file needs a file it can seek in; use -o - to "
                    "write to standard output";
        return false;
    }
    // From here on the target is used, so the rename replaces the file a link points to and leaves
    // the link itself in place.
    final_ = resolve_links(path);
    const bool exists = stat(final_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device: written in place, never replaced.
        const int fd = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!start(fd, true, info, tags, error)) {
            error = "cannot write " + path + ": " + error;
            return false;
        }
        return true;
    }
    const auto slash = final_.rfind('/');
    // The temporary file must share the target's directory, since rename cannot cross file
    // systems. "out.wav" gives "."; "/out.wav" gives an empty directory and the name
    // "/.mrv-XXXXXX", still in the root.
    const std::string directory = slash == std::string::npos ? "." : final_.substr(0, slash);
    std::string name = directory + "/.mrv-XXXXXX";
    if (name.size() >= kUnfinishedPathSize) {
        error = "cannot write " + path + ": the directory's name is too long";
        return false;
    }
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp has replaced the X's in the buffer, so this is the real name. It is registered
    // before anything is written, and every later exit goes through commit() or abandon(), which
    // withdraw it.
    temporary_.assign(buffer.data());
    set_unfinished_file(temporary_.c_str());
    // The mode and owner of the file replaced, or the mode a new file gets.
    if (exists) {
        fchmod(fd, existing.st_mode & 07777);
        if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0)
            std::fprintf(stderr, "morvane-render: note: cannot keep the owner of %s: %s\n",
                         path.c_str(), std::strerror(errno));
    } else {
        // umask can only be read by setting it, so it is put back at once. mkstemp creates files
        // with mode 0600; with a mask of 022 the new file gets 0644, as an ordinary open would
        // give.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (!start(fd, true, info, tags, error)) {
        error = "cannot write " + path + ": " + error;
        abandon();
        return false;
    }
    return true;
}

bool Output::commit(std::string& error, bool& kept) {
    kept = false;
    // The file is finished before the rename, so the final name does not show a file whose header
    // is incomplete.
    if (!finish_file()) {
        error = "cannot finish " + final_;
        abandon();
        return false;
    }
    // Empty for a device and for the unnamed file, where closing was all there was to do.
    if (!temporary_.empty()) {
        if (!(no_clobber_ ? place_without_replacing(temporary_, final_)
                          : std::rename(temporary_.c_str(), final_.c_str()) == 0)) {
            // errno is read here and in the message before abandon(), whose own calls may change
            // it.
            kept = no_clobber_ && errno == EEXIST;
            error = kept ? "not replacing " + final_ +
                               ": it appeared during the render, and --no-clobber keeps it"
                         : "cannot write " + final_ + ": " + std::strerror(errno);
            abandon();
            return false;
        }
    }
    temporary_.clear();
    set_unfinished_file(nullptr);
    return true;
}

void Output::abandon() {
    // The file is closed before it is unlinked and the result is dropped, as the data is being
    // thrown away. A second call finds nothing open and no name, so it is harmless after commit()
    // or an earlier abandon().
    if (is_open())
        finish_file();
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    set_unfinished_file(nullptr);
}

std::string file_replaced_by(const std::string& path) {
    if (path == "-")
        return "";
    const std::string final_name = resolve_links(path);
    struct stat existing {};
    // A link that points nowhere fails stat and gives an empty string: writing through it creates
    // a file and replaces none.
    return stat(final_name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? final_name : "";
}

bool copy_to_stdout(int fd, std::string& error) {
    if (fd < 0) {
        error = std::string("cannot read back standard output's file: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> block(1 << 16);
    bool ok = true;
    ssize_t got = 0;
    // Testing ok first stops reading after a short write. got is then still positive, which is how
    // the message below tells a write failure from a read failure.
    while (ok && (got = read(fd, block.data(), block.size())) > 0)
        ok = std::fwrite(block.data(), 1, static_cast<std::size_t>(got), stdout) ==
             static_cast<std::size_t>(got);
    const bool read_failed = got < 0;
    // fwrite may only have filled stdio's buffer; a full disk or a closed pipe can first show in
    // this flush.
    ok = ok && !read_failed && std::fflush(stdout) == 0;
    if (!ok)
        error = std::string(read_failed ? "cannot read back standard output's file: "
                                        : "cannot write to standard output: ") +
                std::strerror(errno);
    return ok;
}

} // namespace morvane_render
