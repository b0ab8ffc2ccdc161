#include "web/authority_cache.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

// What tells one version of a file from the next; all zero for no file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
    static bool same(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const std::string& path)
{
    if (path.empty())
        return FileIdentity{};
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                        status.st_ctim};
}

// As libcurl sets up its own store: the trusted certificates first when a chain is built, and an
// intermediate authority in the store is trusted as an anchor.
Store parse(const std::string& caFile, const std::string& caFolder)
{
    Store store(X509_STORE_new());
    if (!store)
        return nullptr;
    if (!caFile.empty() && X509_STORE_load_file(store.get(), caFile.c_str()) != 1)
        return nullptr;
    if (!caFolder.empty() && X509_STORE_load_path(store.get(), caFolder.c_str()) != 1)
        return nullptr;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

struct CachedStore {
    FileIdentity file;
    Store store;
};

struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, CachedStore> stores; // by file and folder
};

// Never destroyed: a worker that outlives the program's end may still be shaking hands.
Cache& cache()
{
    static Cache* const instance = new Cache;
    return *instance;
}

} // namespace

bool GiveCachedAuthorities(ssl_ctx_st* context, const std::string& caFile,
                           const std::string& caFolder)
{
    const std::optional<FileIdentity> file = identityOf(caFile);
    if (!file)
        return false;
    Cache& shared = cache();
    std::lock_guard lock(shared.mutex);
    CachedStore& cached = shared.stores[{caFile, caFolder}];
    if (!cached.store || cached.file != *file) {
        // A failed parse leaves its errors behind; they must not pass for the handshake's own.
        ERR_set_mark();
        Store parsed = parse(caFile, caFolder);
        ERR_pop_to_mark();
        if (!parsed)
            return false;
        cached = CachedStore{*file, std::move(parsed)};
    }
    SSL_CTX_set1_cert_store(context, cached.store.get());
    return true;
}
