#pragma once
#include <curl/curl.h>

#include <string>
#include <vector>

namespace tarn::test {

// One HTTP exchange with libcurl, redirects not followed.
struct HttpAnswer {
    long Status = 0;
    std::string Body;
    std::string Headers;
};

inline size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

inline HttpAnswer Fetch(const std::string& url, const std::string& post = "", const std::vector<std::string>& headers = {},
                 const std::string& user = "") {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.Headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (!user.empty()) curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    if (!post.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

inline std::string Escape(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

}  // namespace tarn::test
