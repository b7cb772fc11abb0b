// clang-format off
// (the resource compiler reads this file; it knows neither joined string
// literals nor wrapped definitions)
#ifndef KESTREL_DOWNLOAD_TEXT_IDS_H
#define KESTREL_DOWNLOAD_TEXT_IDS_H
// String-table numbers of the download messages (the HTTP client's and the
// copy phase's); Setup's string table and its language module carry them.

#define IDS_HttpTimeout 65300
#define IDS_HttpTooSlow 65301
#define IDS_HttpStatus 65302
#define IDS_HttpTooLong 65303
#define IDS_HttpTooShort 65304
#define IDS_HttpNoConnection 65305
#define IDS_HttpConnectionLost 65306
#define IDS_HttpHostUnknown 65307
#define IDS_HttpBadAddress 65308
#define IDS_HttpCertificate 65309
#define IDS_HttpOtherError 65310
#define IDS_HttpBadResponse 65311
#define IDS_HttpRedirectToHttp 65312
#define IDS_HttpRedirectToHost 65313
#define IDS_HttpTooManyRedirects 65314
#define IDS_HttpWriteError 65315
#define IDS_DownloadNameDevice 65316
#define IDS_DownloadNameCharacters 65317
#define IDS_DownloadNameTooLong 65318
#define IDS_DownloadNotCreated 65319
#define IDS_DownloadHashMismatch 65320
#define IDS_DownloadHashMissing 65321
#define IDS_DownloadDigestsHash 65322
#define IDS_DownloadListTooLong 65323
#define IDS_HttpSecureChannel 65324

#endif
// clang-format on
