// Making a self-signed certificate and its key with OpenSSL.
#include "TestCertificate.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quendrix::test {

namespace {

// These deleters let unique_ptr free each OpenSSL object and close each file on every exit,
// including the exceptions thrown by check.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Turns a failed step into an exception naming that step, which ends the test that asked for the
// certificate.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* certificate, int nid, const std::string& value)
{
    // The certificate is given as both issuer and subject, as befits a self-signed certificate.
    // X509V3_EXT_conf_nid parses the text form, such as "critical,CA:TRUE", and X509_add_ext
    // stores its own copy, so the parsed extension is freed here.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A P-256 key through the calls that OpenSSL 1.1 (Debian 11) and 3 both have.
EVP_PKEY* makeKey()
{
    // Returns nullptr if any step fails, because key is only set when EVP_PKEY_keygen succeeds;
    // the caller checks for this.
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY* key = nullptr;
    if (context && EVP_PKEY_keygen_init(context.get()) > 0 &&
        EVP_PKEY_CTX_set_ec_paramgen_curve_nid(context.get(), NID_X9_62_prime256v1) > 0)
        EVP_PKEY_keygen(context.get(), &key);
    return key;
}

}  // namespace

TestCertificate makeSelfSigned(const std::string& stem, const std::string& subjectAltName)
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(makeKey());
    check(key != nullptr, "key");
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    X509* x = certificate.get();
    check(x != nullptr, "certificate");
    // The value 2 means X.509 version 3, the version that can carry the extensions added below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // The certificate is valid from an hour before now to a day after, so a check made right after
    // creation falls inside the window.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("quendrix test"), -1, -1, 0);
    // Using the subject's name as the issuer's name makes the certificate self-signed.
    X509_set_issuer_name(x, name);
    // CA:TRUE lets a client take this certificate as its own trust anchor.
    addExtension(x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, NID_subject_alt_name, subjectAltName);
    check(X509_sign(x, key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate result{stem + ".crt", stem + ".key"};
    std::unique_ptr<FILE, FileCloser> certificateOut(
        std::fopen(result.certificateFile.c_str(), "w"));
    // A null file short-circuits before any write; a PEM write that returns 0 also counts as a
    // failure.
    check(certificateOut && PEM_write_X509(certificateOut.get(), x), "certificate file");
    std::unique_ptr<FILE, FileCloser> keyOut(std::fopen(result.keyFile.c_str(), "w"));
    // The key is written without a cipher or passphrase, so a server can load it directly.
    check(keyOut &&
              PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
          "key file");
    return result;
}

}  // namespace quendrix::test
