#include "web/transfer_ending.h"

#include <cerrno>

namespace {

HttpOutcomeKind classifyProxyError(long proxyError)
{
    switch (proxyError) {
    case CURLPX_NO_AUTH:
        return HttpOutcomeKind::ProxyMethodsRefused;
    case CURLPX_USER_REJECTED:
    case CURLPX_IDENTD:
    case CURLPX_IDENTD_DIFFER:
        return HttpOutcomeKind::ProxyCredentialsRejected;
    case CURLPX_RESOLVE_HOST: // SOCKS4 resolves the origin here
        return HttpOutcomeKind::HostNotResolved;
    default:
        return HttpOutcomeKind::ProxyHandshakeFailed;
    }
}

bool isTlsFailure(CURLcode result)
{
    switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

HttpOutcomeKind ClassifyTransferEnd(const TransferEnd& end)
{
    if (end.result == CURLE_PEER_FAILED_VERIFICATION && end.tunnelOpened)
        return HttpOutcomeKind::TunnelCertificateRejected;
    if (isTlsFailure(end.result))
        return HttpOutcomeKind::TlsFailed;
    switch (end.result) {
    case CURLE_OK:
        return HttpOutcomeKind::Replied;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpOutcomeKind::ProxyNotResolved;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpOutcomeKind::HostNotResolved;
    case CURLE_COULDNT_CONNECT:
        return end.osErrno == ECONNREFUSED ? HttpOutcomeKind::ConnectRefused
                                           : HttpOutcomeKind::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl times out only the connect and the whole transfer; the waits for data are the
        // transfer loop's own. A connect that reached a TLS handshake had its connection.
        if (end.deadlinePassed || end.connectionReady)
            return HttpOutcomeKind::TotalCapReached;
        return end.tlsBegan ? HttpOutcomeKind::TlsTimedOut : HttpOutcomeKind::ConnectTimedOut;
    case CURLE_PROXY:
        return classifyProxyError(end.proxyError);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return HttpOutcomeKind::ConnectionClosed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // HTTP/0.9, or a status line libcurl cannot read
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpOutcomeKind::BadReply;
    case CURLE_WRITE_ERROR:
        if (end.headCapReached)
            return HttpOutcomeKind::HeadTooLarge;
        return end.sizeCapReached ? HttpOutcomeKind::SizeCapReached : HttpOutcomeKind::Failed;
    case CURLE_OUT_OF_MEMORY: // how libcurl refuses one header line past its own cap
        return HttpOutcomeKind::HeadTooLarge;
    default:
        return HttpOutcomeKind::Failed;
    }
}
