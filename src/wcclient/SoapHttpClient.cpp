#include "wcclient/SoapHttpClient.h"

#include <curl/curl.h>

#include <stdexcept>

#include "util/StringUtil.h"

namespace tarn {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

bool IsLocalPlainUrl(const std::string& url) {
    for (const char* prefix : {"http://localhost:", "http://localhost/", "http://127.0.0.1:", "http://127.0.0.1/",
                               "http://[::1]:"}) {
        if (ToLower(url).starts_with(prefix)) return true;
    }
    return false;
}

CURL* Handle(void* curl) { return static_cast<CURL*>(curl); }

}  // namespace

SoapHttpClient::SoapHttpClient(std::string url, std::string caFile, long timeoutSeconds)
    : url_(std::move(url)), caFile_(std::move(caFile)), timeoutSeconds_(timeoutSeconds) {
    if (!ToLower(url_).starts_with("https://") && !IsLocalPlainUrl(url_))
        throw std::runtime_error("The Web Connector calls only https:// addresses, or http:// on localhost: " + url_);
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK || (curl_ = curl_easy_init()) == nullptr)
        throw std::runtime_error("Cannot start the HTTP client");
}

SoapHttpClient::~SoapHttpClient() { curl_easy_cleanup(Handle(curl_)); }

std::vector<std::string> SoapHttpClient::Call(const SoapCall& call) {
    CURL* curl = Handle(curl_);
    const std::string body = SoapCodec::CallBody(call);
    std::string answer;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    const std::string action = std::string("SOAPAction: \"") + SoapCodec::Namespace + call.Method + "\"";
    headers = curl_slist_append(headers, action.c_str());
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!caFile_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK)
        throw std::runtime_error(call.Method + " to " + url_ + " failed: " + curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && status != 500)
        throw std::runtime_error(call.Method + " to " + url_ + " was answered with HTTP status " +
                                 std::to_string(status));
    return SoapCodec::ParseResult(answer);
}

}  // namespace tarn
