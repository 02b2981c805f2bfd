/*
 * Makes a two-step chain of trust with OpenSSL: an authority that signs itself, then a server
 * certificate signed with the authority's key, each on its own P-256 key. The authority has to be
 * finished first, because the server certificate takes its issuer name and key identifier from it.
 * Keys and certificates are held by owning pointers, so they are freed when a failed step throws.
 * The results go out as PEM files whose paths are returned.
 */
#include "tests/support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it
// after those already present.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// With a null issuer the certificate names itself as issuer and is signed with its own key.
// Otherwise issuer and issuerKey must belong together, or the signature won't verify.
Cert newCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                    bool authority) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour back lets a peer whose clock is a little slow accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Hashes the public key, so the key must be set by now; "keyid:always" below copies this
        // value from the issuer and fails without it.
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // The signature covers all the fields above, so signing comes last.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

template <class Write>
void writePEM(const std::filesystem::path& path, Write write) {
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "file");
    // Kept until the file is closed, since check may throw.
    const bool ok = write(file);
    std::fclose(file);
    check(ok, "PEM");
}

} // namespace

TestCertificate makeTestCertificate(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    Key caKey = newKey();
    Cert ca = newCertificate(caKey.get(), "Menolia Test Authority", 1, nullptr, nullptr, true);
    Key serverKey = newKey();
    Cert server = newCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);

    TestCertificate result{folder / "test-ca.pem", folder / "test-server.pem", folder / "test-server-key.pem"};
    writePEM(result.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
    writePEM(result.certFile, [&](FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
    writePEM(result.keyFile, [&](FILE* f) {
        // No cipher and no passphrase: the key is written unencrypted.
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    return result;
}

} // namespace testsupport
