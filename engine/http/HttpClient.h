// The HTTP client: one request at a time over the socket layer's connection, GET and PUT,
// redirects, Basic and Digest authentication, Set-Cookie reports and its settings by name.
// In blocking mode (Timeout >= 0) a request returns when its response is complete, failed or
// timed out; every notification is raised from inside that call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ResultCodes.h"
#include "engine/http/Address.h"
#include "engine/http/Authorization.h"
#include "engine/http/Cookie.h"
#include "engine/http/ResponseReader.h"
#include "engine/net/SocketConnection.h"

namespace engine {

// Texts of the HTTP layer's codes.
inline constexpr const char* kHttpBusyText = "Busy performing current action.";
inline constexpr const char* kHttpNoServerText = "No server specified in URL";
inline constexpr const char* kHttpBadSchemeText = "Specified URLScheme is invalid.";
inline constexpr const char* kHttpIdenticalRedirectText =
    "Attempting to redirect to identical URL.  Aborting connection.";
// A chain of redirects that returns to an earlier address would otherwise never end.
inline constexpr int kMaxRedirectHops = 20;
inline constexpr const char* kHttpTooManyRedirectsText =
    "Too many redirects (more than 20). Aborting connection.";
// A body that its framing says is longer than what arrived before the connection closed.
inline constexpr const char* kHttpBodyCutShortText =
    "Connection closed before the whole response body arrived.";
inline constexpr const char* kHttpAppendFailedText = "Error appending to TransferredData.";
// A PUT whose body went out on a kept-alive connection that the server had closed: the server
// may have taken the upload, so it is not sent again, and nothing came back to call a success.
inline constexpr const char* kHttpStaleUploadText =
    "The server closed the kept-alive connection without answering; the upload was not "
    "repeated.";
inline constexpr const char* kDefaultUserAgent = "Kavelnet HTTP/S Control";

enum class HttpMethod : int { kNone = 0, kGet = 1, kPut = 2 };
enum HttpAuthScheme : int { authBasic = 0, authDigest = 1 };
enum HttpFollowRedirects : int { frNever = 0, frAlways = 1, frSameScheme = 2 };
// Transfer directions.
inline constexpr int kUpload = 0;
inline constexpr int kDownload = 1;

class HttpClient : public SocketConnection, private http::ResponseEvents {
  public:
    HttpClient();
    ~HttpClient() override;

    // Parses and stores the address. With `redirect` the identical-address check applies and the
    // parse starts from the current scheme and port. Closes the connection when scheme, host or
    // port change.
    int SetAddress(std::string_view address, bool redirect = false);
    // One full request, redirects and a Digest retry included. 143 while one is in progress.
    int SendRequest(HttpMethod method);
    // 143 while a request is in progress, 0 otherwise. A request started from inside another's
    // events asks this first, so that being refused changes nothing the running one uses.
    int RefuseWhileBusy();

    int WriteRequestHead(std::string_view verb, bool endOfHead);
    int SendGet(std::string_view verb);
    int SendPut(std::string_view verb);
    int OnResponseData(const char* piece, int length, bool lineEnded);
    int WaitForResponse();
    int EndRequest(int waitCode);
    void FinishResponse() { FinishResponse(false); }
    int BuildAuthorization();

    // Address state.
    const std::string& Address() const { return address_; }
    const std::string& Scheme() const { return scheme_; }
    const std::string& Host() const { return host_; }
    std::int32_t Port() const { return port_; }
    const std::string& Path() const { return path_; }
    const std::string& AddressUser() const { return addressUser_; }
    const std::string& AddressPassword() const { return addressPassword_; }

    // Settings.
    const std::string& Accept() const { return accept_; }
    void SetAccept(std::string_view value) { accept_.assign(value); }
    int AuthScheme() const { return authScheme_; }
    // Only stored: the Authorization value follows at the next SetAddress.
    void SetAuthScheme(int scheme) { authScheme_ = scheme; }
    const std::string& User() const { return user_; }
    int SetUser(std::string_view user);
    const std::string& Password() const { return password_; }
    int SetPassword(std::string_view password);
    int FollowRedirects() const { return followRedirects_; }
    void SetFollowRedirects(int mode);
    const std::string& HTTPVersion() const { return httpVersion_; }
    void SetHTTPVersion(std::string_view version) { httpVersion_.assign(version); }
    const std::string& UserAgent() const { return userAgent_; }
    void SetUserAgent(std::string_view agent) { userAgent_.assign(agent); }
    bool KeepAlive() const { return keepAlive_; }
    void SetKeepAlive(bool keep) { keepAlive_ = keep; }
    std::int32_t MaxTransferredData() const { return maxTransferredData_; }
    void SetMaxTransferredData(std::int32_t limit);
    const std::string& ProxyServer() const { return proxyServer_; }
    void SetProxyServer(std::string_view server) { proxyServer_.assign(server); }
    std::int32_t ProxyPort() const { return proxyPort_; }
    void SetProxyPort(std::int32_t port) { proxyPort_ = port; }
    const std::string& ProxyUser() const { return proxyUser_; }
    void SetProxyUser(std::string_view user);
    const std::string& ProxyPassword() const { return proxyPassword_; }
    void SetProxyPassword(std::string_view password);
    const std::string& ProxyAuthorizationValue() const { return proxyAuthorization_; }
    void SetProxyAuthorizationValue(std::string_view value) { proxyAuthorization_.assign(value); }

    // Request and response state.
    HttpMethod MethodInProgress() const { return method_; }
    const std::string& Verb() const { return verb_; }
    const std::string& AuthorizationValue() const { return authorization_; }
    const http::DigestChallenge& DigestChallenge() const { return challenge_; }
    bool DigestAttempted() const { return digestAttempted_; }
    const http::ResponseReader& Response() const { return reader_; }
    http::ResponseState ResponseState() const { return reader_.State(); }
    std::int32_t StatusCode() const { return reader_.StatusCode(); }
    const std::string& ResponseVersion() const { return reader_.Version(); }
    const std::string& Reason() const { return reader_.Reason(); }
    const std::string& Location() const { return reader_.Location(); }
    bool ResponseDone() const { return done_; }
    // The body of the last PUT (set before SendRequest(kPut)); it stays after the request.
    std::string& UploadBody() { return uploadBody_; }
    std::uint32_t UploadLength() const { return uploadLength_; }
    // The response body as kept.
    std::string& TransferredData() { return reader_.TransferredData(); }
    const std::string& TransferredData() const { return reader_.TransferredData(); }

    // TLS for https addresses (HttpsConnection.cpp). With AllowHTTPS off an https address is
    // refused (direct) or sent to the proxy as an absolute request-URI, as before TLS.
    bool AllowHTTPS() const { return allowHttps_; }
    void SetAllowHTTPS(bool allow) { allowHttps_ = allow; }
    bool TLSVerify() const { return tlsVerify_; }
    void SetTLSVerify(bool verify) { tlsVerify_ = verify; }
    const std::string& TLSCAFile() const { return tlsCaFile_; }
    void SetTLSCAFile(std::string_view file) { tlsCaFile_.assign(file); }

    int Config(ConfigRequest& request) override;

  protected:
    // Notifications; nothing here, the feed engine forwards them to the component.
    virtual void RaiseEndTransfer(int direction);
    virtual void RaiseHeader(const std::string& field, const std::string& value);
    virtual void RaiseSetCookie(const std::string& name, const std::string& value,
                                const std::string& expires, const std::string& domain,
                                const std::string& path, bool secure);
    virtual void RaiseStartTransfer(int direction);
    virtual void RaiseTransfer(int direction, std::int32_t count, const char* data,
                               std::size_t length);
    // `accept` comes in with the client's own answer; the handler may change it.
    virtual void RaiseRedirect(const std::string& location, bool& accept);
    virtual void RaiseStatus(const std::string& version, std::int32_t code,
                             const std::string& reason);

    void OnConnectionCompleted(int code) override;
    void OnConnectionClosed(int code) override;
    int OnDataReceived(const char* data, int length, bool lineEnded) override;
    std::size_t RawBytesWanted() override;

  private:
    bool NonBlocking() const { return TimeoutMilliseconds() < 0; }
    int RunRequest(HttpMethod method);
    int RunCycle(HttpMethod method);
    int Redirect();
    int DigestRetry();
    int Fail(int code, std::string_view text);
    void FinishResponse(bool connectionClosed);
    int CloseResult() const;
    // The request went out on a kept-alive connection and nothing came back: the server had
    // closed it while it was idle.
    bool UnansweredOnKeptConnection() const;
    // After an attempt that ended with `code`: whether it goes once more on a fresh connection
    // (the old one is closed then).
    bool RetryOnFreshConnection(int code);
    // Sends the request and waits for its answer, once more on a fresh connection when a
    // kept-alive one turns out to have been closed by the server.
    int Exchange(std::string_view verb, bool withBody);
    std::string RequestHead(bool endOfHead) const;

    // HttpsConnection.cpp.
    // The address is https and TLS is allowed: the request runs over TLS.
    bool Secure() const;
    // A proxy gets the request in clear, with an absolute request-URI.
    bool ProxiedInClear() const { return !proxyServer_.empty() && !Secure(); }
    // On the open connection: the CONNECT tunnel through the proxy (when one is set), then
    // the TLS handshake with the host.
    int OpenSecureChannel();
    int OpenTunnel();
    void TunnelReplyLine(std::string_view line);
    // 1 when the name is one of the TLS settings (handled), else 0.
    int ConfigTls(ConfigRequest& request, int& result);

    // ResponseEvents.
    void SetLineMarker(std::string_view marker) override;
    void ResponseStatus(const std::string& version, std::int32_t code,
                        const std::string& reason) override;
    void ResponseHeader(const std::string& field, const std::string& value) override;
    void ResponseAuthenticate(const std::string& value) override;
    void ResponseCookie(const http::Cookie& cookie) override;
    void ResponseStartTransfer() override;
    void ResponseTransfer(std::int32_t count, const char* data, std::size_t length) override;
    void ResponseComplete() override;
    void ResponseAppendFailed() override;
    void ResponseFailed(int code, std::string_view text) override;

    // Address.
    std::string address_;
    std::string scheme_ = std::string(http::kDefaultScheme);
    std::string host_;
    std::int32_t port_ = http::kDefaultPort;
    std::string path_;
    std::string addressUser_;
    std::string addressPassword_;

    // Settings.
    std::string accept_;
    int authScheme_ = authBasic;
    std::string user_;
    std::string password_;
    int followRedirects_ = frNever;
    std::string httpVersion_ = "1.1";
    std::string userAgent_ = kDefaultUserAgent;
    bool keepAlive_ = false;
    std::int32_t maxTransferredData_ = 4096;
    std::string proxyServer_;
    std::int32_t proxyPort_ = 80;
    std::string proxyUser_;
    std::string proxyPassword_;
    std::string proxyAuthorization_;
    bool allowHttps_ = true;
    bool tlsVerify_ = true;
    std::string tlsCaFile_;

    // The proxy's answer to CONNECT.
    enum class TunnelReply : std::uint8_t { kNone, kStatus, kHeaders, kGranted, kRefused };
    TunnelReply tunnel_ = TunnelReply::kNone;
    std::int32_t tunnelStatus_ = 0;
    std::string tunnelReason_;

    // Request.
    HttpMethod method_ = HttpMethod::kNone;
    std::string verb_;
    std::string authorization_;
    http::DigestChallenge challenge_;
    bool digestAttempted_ = false;
    bool repeat_ = false;
    int redirectHops_ = 0;
    bool headSent_ = false;
    bool connectPending_ = false;  // non-blocking: the request waits for the connection
    bool keptConnection_ = false;  // the head went out on a connection an earlier request used
    bool answerBegun_ = false;     // some byte of the response arrived
    bool uploadSent_ = false;      // a PUT body went out (at least in part)
    std::string uploadBody_;
    std::uint32_t uploadLength_ = 0;

    // Response.
    http::ResponseReader reader_{*this};
    bool done_ = false;
    bool closeRecorded_ = false;
    int closeCode_ = 0;
    int readFailure_ = 0;
    std::string readFailureText_;
};

}  // namespace engine
