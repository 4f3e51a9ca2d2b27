// The TLS session on Windows: SChannel through SSPI, with the caller carrying the bytes. The
// certificate is checked here rather than by SChannel, so that roots from TLSCAFile can be
// trusted for this session alone: the chain is built by the system (its root store, plus an
// in-memory store of the extra roots and the certificates the server sent), a chain that ends
// at one of the extra roots counts as trusted, and the host name is matched against the
// certificate's names. Nothing is ever added to the system's stores.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <wincrypt.h>
// After wincrypt.h.
#include <schannel.h>
#include <security.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/tls.h"

namespace platform {

namespace {

constexpr DWORD kRequestFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// Chain errors that mean "not trusted"; revocation is not asked for, so its "unknown" bits do
// not count.
constexpr DWORD kUntrustedErrors =
    CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_UNTRUSTED_ROOT |
    CERT_TRUST_IS_CYCLIC | CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_POLICY_CONSTRAINTS |
    CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS |
    CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_NOT_VALID_FOR_USAGE;

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The SSPI status in words: ours for the ones a handshake meets, else the system's text.
std::string StatusText(SECURITY_STATUS status) {
    switch (static_cast<DWORD>(status)) {
        case static_cast<DWORD>(SEC_E_ALGORITHM_MISMATCH):
            return "no protocol version or cipher in common with the server (" + Hex(status) + ")";
        case static_cast<DWORD>(SEC_E_ILLEGAL_MESSAGE):
        case static_cast<DWORD>(SEC_E_INVALID_TOKEN):
            return "the server's answer is not a TLS handshake (" + Hex(status) + ")";
        case static_cast<DWORD>(SEC_E_UNSUPPORTED_FUNCTION):
            return "the protocol version is not supported (" + Hex(status) + ")";
        case static_cast<DWORD>(SEC_E_DECRYPT_FAILURE):
        case static_cast<DWORD>(SEC_E_MESSAGE_ALTERED):
            return "a record did not decrypt (" + Hex(status) + ")";
        default:
            break;
    }
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length && text ? std::string(text, length) : std::string("TLS failure");
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words + " (" + Hex(status) + ")";
}

bool ParseIpv4(const std::string& text, BYTE (&address)[4]) {
    int parts[4];
    char tail;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &tail) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] < 0 || parts[i] > 255) return false;
        address[i] = static_cast<BYTE>(parts[i]);
    }
    return true;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// A certificate's DNS name against the host: exact, or "*." and one whole left-most label.
bool DnsNameMatches(const std::string& pattern, const std::string& host) {
    if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.') {
        const std::size_t dot = host.find('.');
        if (dot == std::string::npos || dot == 0) return false;
        return EqualNoCase(pattern.substr(1), host.substr(dot));
    }
    return EqualNoCase(pattern, host);
}

std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Whether the certificate names the host: its subject alternative names (DNS names; IP
// addresses for an address). The common name is no name, as browsers have it.
bool NamesHost(PCCERT_CONTEXT certificate, const std::string& host) {
    BYTE ip[4];
    const bool isIp = ParseIpv4(host, ip);
    const CERT_INFO* info = certificate->pCertInfo;
    PCERT_EXTENSION extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (extension) {
        CERT_ALT_NAME_INFO* names = nullptr;
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                 extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                                 &size)) {
            return false;
        }
        bool matches = false;
        for (DWORD i = 0; !matches && i < names->cAltEntry; ++i) {
            const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
            if (!isIp && entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
                matches = DnsNameMatches(Narrow(entry.pwszDNSName), host);
            } else if (isIp && entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
                matches =
                    entry.IPAddress.cbData == 4 && std::memcmp(entry.IPAddress.pbData, ip, 4) == 0;
            }
        }
        LocalFree(names);
        return matches;
    }
    return false;
}

class SchannelSession final : public TlsSession {
  public:
    ~SchannelSession() override {
        if (haveContext_) DeleteSecurityContext(&context_);
        if (haveCredentials_) FreeCredentialsHandle(&credentials_);
        if (roots_) CertCloseStore(roots_, 0);
    }

    bool Set(const TlsOptions& options, std::string& error) {
        host_ = options.host;
        // "localhost." is the same host as "localhost": the trailing dot of an absolute name
        // is neither sent as the server name nor matched against the certificate.
        if (host_.size() > 1 && host_.back() == '.') host_.pop_back();
        verify_ = options.verify;
        roots_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
        if (!roots_) return SetupFailed("no certificate store could be made", error);
        if (!options.caFile.empty() && !LoadRoots(options.caFile, error)) return false;

        SCHANNEL_CRED settings{};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        // TLS 1.2 and 1.3; a system that does not know 1.3 is asked for 1.2 alone.
        for (DWORD protocols :
             {DWORD(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT), DWORD(SP_PROT_TLS1_2_CLIENT)}) {
            settings.grbitEnabledProtocols = protocols;
            TimeStamp expiry;
            const SECURITY_STATUS status = AcquireCredentialsHandleA(
                nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr, &settings,
                nullptr, nullptr, &credentials_, &expiry);
            if (status == SEC_E_OK) {
                haveCredentials_ = true;
                return true;
            }
            reason_ = StatusText(status);
        }
        return SetupFailed("SChannel could not start: " + reason_, error);
    }

    TlsStatus Handshake(std::string& out) override {
        if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
        if (established_) return TlsStatus::kOk;
        // Every pass takes one handshake message; a piece may hold several.
        for (int pass = 0; pass < 64; ++pass) {
            if (haveContext_ && input_.empty()) return TlsStatus::kWantMore;
            SecBuffer inBuffers[2] = {};
            inBuffers[0].BufferType = SECBUFFER_TOKEN;
            inBuffers[0].pvBuffer = input_.data();
            inBuffers[0].cbBuffer = static_cast<unsigned long>(input_.size());
            inBuffers[1].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
            SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
            ULONG attributes = 0;
            TimeStamp expiry;
            const SECURITY_STATUS status = InitializeSecurityContextA(
                &credentials_, haveContext_ ? &context_ : nullptr, const_cast<char*>(host_.c_str()),
                kRequestFlags, 0, 0, haveContext_ ? &inDesc : nullptr, 0, &context_, &outDesc,
                &attributes, &expiry);
            if (outBuffer.pvBuffer) {
                // Also an alert that tells the server why the client gives up.
                out.append(static_cast<const char*>(outBuffer.pvBuffer), outBuffer.cbBuffer);
                FreeContextBuffer(outBuffer.pvBuffer);
            }
            if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsStatus::kWantMore;
            if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED &&
                status != SEC_I_INCOMPLETE_CREDENTIALS) {
                return Fail(TlsFailure::kHandshake, StatusText(status));
            }
            const bool first = !haveContext_;
            haveContext_ = true;
            // No client certificate is offered; the same message is taken again.
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;
            if (!first) KeepExtra(inBuffers[1]);
            if (status == SEC_E_OK) return Finish();
            if (first) return TlsStatus::kWantMore;
        }
        return Fail(TlsFailure::kHandshake, "the handshake did not end");
    }

    void Receive(const char* data, std::size_t length) override { input_.append(data, length); }

    TlsStatus Decrypt(char* buffer, std::size_t room, std::size_t& got, std::string& out) override {
        got = 0;
        for (int pass = 0; pass < 64; ++pass) {
            if (!plain_.empty()) {
                got = plain_.size() < room ? plain_.size() : room;
                plain_.copy(buffer, got);
                plain_.erase(0, got);
                return TlsStatus::kOk;
            }
            if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
            if (closed_) return TlsStatus::kClosed;
            if (!established_) {
                const TlsStatus status = Handshake(out);
                if (status != TlsStatus::kOk) return status;
            }
            if (input_.empty()) return TlsStatus::kWantMore;
            SecBuffer buffers[4] = {};
            buffers[0].BufferType = SECBUFFER_DATA;
            buffers[0].pvBuffer = input_.data();
            buffers[0].cbBuffer = static_cast<unsigned long>(input_.size());
            for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) return TlsStatus::kWantMore;
            if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED &&
                status != SEC_I_RENEGOTIATE) {
                Fail(TlsFailure::kProtocol, StatusText(status));
                return TlsStatus::kFailed;
            }
            // Decrypted in place: take the plaintext before the rest moves to the front.
            std::string extra;
            for (const SecBuffer& b : buffers) {
                if (b.BufferType == SECBUFFER_DATA && b.pvBuffer) {
                    plain_.append(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
                } else if (b.BufferType == SECBUFFER_EXTRA && b.pvBuffer) {
                    extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
                }
            }
            input_ = std::move(extra);
            if (status == SEC_I_CONTEXT_EXPIRED) closed_ = true;
            if (status == SEC_I_RENEGOTIATE) {
                // A post-handshake message (a session ticket): SChannel wants it back through
                // the handshake call.
                established_ = false;
                if (Handshake(out) == TlsStatus::kFailed) return TlsStatus::kFailed;
            }
        }
        return TlsStatus::kWantMore;
    }

    TlsStatus Encrypt(std::string_view plain, std::string& out) override {
        if (failure_ != TlsFailure::kNone) return TlsStatus::kFailed;
        std::vector<char> record(sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer);
        while (!plain.empty()) {
            const std::size_t n =
                plain.size() < sizes_.cbMaximumMessage ? plain.size() : sizes_.cbMaximumMessage;
            std::memcpy(record.data() + sizes_.cbHeader, plain.data(), n);
            SecBuffer buffers[4] = {};
            buffers[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
            buffers[1] = {static_cast<unsigned long>(n), SECBUFFER_DATA,
                          record.data() + sizes_.cbHeader};
            buffers[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER,
                          record.data() + sizes_.cbHeader + n};
            buffers[3].BufferType = SECBUFFER_EMPTY;
            SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = EncryptMessage(&context_, 0, &desc, 0);
            if (status != SEC_E_OK) {
                Fail(TlsFailure::kProtocol, StatusText(status));
                return TlsStatus::kFailed;
            }
            out.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer);
            out.append(static_cast<const char*>(buffers[2].pvBuffer), buffers[2].cbBuffer);
            plain.remove_prefix(n);
        }
        return TlsStatus::kOk;
    }

    TlsFailure Failure() const override { return failure_; }
    std::string FailureReason() const override { return reason_; }

    std::string Info() const override {
        if (!established_) return {};
        SecPkgContext_ConnectionInfo connection{};
        if (QueryContextAttributesA(const_cast<CtxtHandle*>(&context_), SECPKG_ATTR_CONNECTION_INFO,
                                    &connection) != SEC_E_OK) {
            return {};
        }
        std::string text = (connection.dwProtocol & SP_PROT_TLS1_3_CLIENT)   ? "TLSv1.3"
                           : (connection.dwProtocol & SP_PROT_TLS1_2_CLIENT) ? "TLSv1.2"
                                                                             : "TLS";
        SecPkgContext_CipherInfo cipher{};
        cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
        if (QueryContextAttributesA(const_cast<CtxtHandle*>(&context_), SECPKG_ATTR_CIPHER_INFO,
                                    &cipher) == SEC_E_OK &&
            cipher.szCipherSuite[0]) {
            return text + " " + Narrow(cipher.szCipherSuite);
        }
        const char* name = connection.aiCipher == CALG_AES_128   ? "AES-128"
                           : connection.aiCipher == CALG_AES_256 ? "AES-256"
                                                                 : nullptr;
        return text + " " + (name ? std::string(name) : "cipher " + Hex(connection.aiCipher));
    }

  private:
    bool SetupFailed(const std::string& why, std::string& error) {
        failure_ = TlsFailure::kSetup;
        reason_ = why;
        error = why;
        return false;
    }

    TlsStatus Fail(TlsFailure failure, const std::string& reason) {
        if (failure_ == TlsFailure::kNone) {
            failure_ = failure;
            reason_ = reason;
        }
        return TlsStatus::kFailed;
    }

    void KeepExtra(const SecBuffer& extra) {
        if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer <= input_.size()) {
            input_.erase(0, input_.size() - extra.cbBuffer);
        } else {
            input_.clear();
        }
    }

    bool LoadRoots(const std::string& file, std::string& error) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return SetupFailed("the file of trusted roots \"" + file + "\" could not be read",
                               error);
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::string pem = text.str();
        const std::string begin = "-----BEGIN CERTIFICATE-----";
        const std::string end = "-----END CERTIFICATE-----";
        int added = 0;
        for (std::size_t p = pem.find(begin); p != std::string::npos; p = pem.find(begin, p)) {
            const std::size_t q = pem.find(end, p);
            if (q == std::string::npos) break;
            const std::string block = pem.substr(p, q + end.size() - p);
            p = q + end.size();
            DWORD size = 0;
            if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                      CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
                continue;
            std::vector<BYTE> der(size);
            if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                     CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                                     nullptr) &&
                CertAddEncodedCertificateToStore(roots_, X509_ASN_ENCODING, der.data(), size,
                                                 CERT_STORE_ADD_ALWAYS, nullptr)) {
                ++added;
            }
        }
        if (added == 0) {
            return SetupFailed("the file of trusted roots \"" + file + "\" holds no certificate",
                               error);
        }
        return true;
    }

    TlsStatus Finish() {
        if (QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK) {
            return Fail(TlsFailure::kHandshake, "the session's record sizes are unknown");
        }
        if (!checked_) {
            checked_ = true;
            if (verify_ && !CheckCertificate()) return TlsStatus::kFailed;
        }
        established_ = true;
        return TlsStatus::kOk;
    }

    bool CheckCertificate() {
        PCCERT_CONTEXT certificate = nullptr;
        if (QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
                SEC_E_OK ||
            !certificate) {
            Fail(TlsFailure::kUntrusted, "the server sent no certificate");
            return false;
        }
        // The extra roots and whatever the server sent help to build the chain.
        HCERTSTORE helpers =
            CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
        if (helpers) {
            CertAddStoreToCollection(helpers, roots_, 0, 0);
            if (certificate->hCertStore) {
                CertAddStoreToCollection(helpers, certificate->hCertStore, 0, 0);
            }
        }
        LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        const BOOL built = CertGetCertificateChain(nullptr, certificate, nullptr, helpers, &para, 0,
                                                   nullptr, &chain);
        bool ok = false;
        if (!built || !chain || chain->cChain == 0) {
            Fail(TlsFailure::kUntrusted, "no certificate chain could be built");
        } else {
            DWORD errors = chain->TrustStatus.dwErrorStatus;
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            const PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
            // A root of our own file is trusted here, for this session only.
            if ((errors & CERT_TRUST_IS_UNTRUSTED_ROOT) &&
                (root->dwCertEncodingType & X509_ASN_ENCODING)) {
                PCCERT_CONTEXT ours = CertFindCertificateInStore(roots_, X509_ASN_ENCODING, 0,
                                                                 CERT_FIND_EXISTING, root, nullptr);
                if (ours) {
                    errors &= ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT);
                    CertFreeCertificateContext(ours);
                }
            }
            if (errors & kUntrustedErrors) {
                Fail(TlsFailure::kUntrusted,
                     (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) ? "the chain ends at an untrusted root"
                     : (errors & CERT_TRUST_IS_PARTIAL_CHAIN)
                         ? "the chain leads to no known root"
                         : "the chain is not valid (trust status " + Hex(errors) + ")");
            } else if (errors & CERT_TRUST_IS_NOT_TIME_VALID) {
                Fail(TlsFailure::kExpired, "a certificate of the chain is out of its dates");
            } else if (!NamesHost(certificate, host_)) {
                Fail(TlsFailure::kNameMismatch, "the certificate is for another name");
            } else {
                ok = true;
            }
        }
        if (chain) CertFreeCertificateChain(chain);
        if (helpers) CertCloseStore(helpers, 0);
        CertFreeCertificateContext(certificate);
        return ok;
    }

    std::string host_;
    bool verify_ = true;
    HCERTSTORE roots_ = nullptr;
    CredHandle credentials_{};
    CtxtHandle context_{};
    bool haveCredentials_ = false;
    bool haveContext_ = false;
    bool established_ = false;
    bool checked_ = false;
    bool closed_ = false;
    SecPkgContext_StreamSizes sizes_{};
    std::string input_;  // encrypted bytes not yet taken
    std::string plain_;  // decrypted bytes not yet given out
    TlsFailure failure_ = TlsFailure::kNone;
    std::string reason_;
};

}  // namespace

std::unique_ptr<TlsSession> TlsSession::Create(const TlsOptions& options, std::string& error) {
    auto session = std::make_unique<SchannelSession>();
    if (!session->Set(options, error)) return nullptr;
    return session;
}

}  // namespace platform
