// The text cipher beside OpenSSL's AES-128-ECB on framed images of the same size. Both count
// the bytes of the framed image, so the ratio of their rates is the ratio of their times;
// ours includes what OpenSSL does not do: framing and hexadecimal out or in.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"

namespace quendrix {
namespace {

const std::u16string key(appkey, appkey + sizeof appkey - 1);

// A field list's kind of text: ASCII with some Chinese.
std::u16string sampleText(std::size_t units)
{
    const std::u16string pattern = u"user|\u7528\u6237|13800138000|0123456789ABCDEF";
    std::u16string text;
    while (text.size() < units)
        text += pattern;
    text.resize(units);
    return text;
}

std::size_t framedBytes(std::size_t units)
{
    return 16 * (units / 8 + 1);
}

void encryptText(benchmark::State& state)
{
    const std::u16string text = sampleText(state.range(0));
    TAes aes;
    for (auto _ : state) {
        std::u16string cipher = aes.EncryptText(text, key, 128);
        benchmark::DoNotOptimize(cipher.data());
    }
    state.SetBytesProcessed(state.iterations() * framedBytes(text.size()));
}

void decryptText(benchmark::State& state)
{
    const std::u16string text = sampleText(state.range(0));
    TAes aes;
    const std::u16string cipher = aes.EncryptText(text, key, 128);
    for (auto _ : state) {
        std::u16string plain = aes.DecryptText(cipher, key, 128);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * framedBytes(text.size()));
}

// Key setup every time, as each text operation of ours expands its key anew.
void openssl(benchmark::State& state, int encrypt)
{
    const std::vector<std::uint8_t> data(framedBytes(state.range(0)), 0x5A);
    std::vector<std::uint8_t> out(data.size() + 16);
    std::uint8_t rawKey[16] = {};
    std::copy(key.begin(), key.begin() + std::min<std::size_t>(key.size(), 16), rawKey);
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int size = 0, tail = 0;
        if (EVP_CipherInit_ex(ctx, cipher, nullptr, rawKey, nullptr, encrypt) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
            EVP_CipherUpdate(ctx, out.data(), &size, data.data(), static_cast<int>(data.size())) !=
                1 ||
            EVP_CipherFinal_ex(ctx, out.data() + size, &tail) != 1) {
            state.SkipWithError("OpenSSL failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * data.size());
}

void opensslEncrypt(benchmark::State& state)
{
    openssl(state, 1);
}
void opensslDecrypt(benchmark::State& state)
{
    openssl(state, 0);
}

BENCHMARK(encryptText)->Name("EncryptText")->Arg(16)->Arg(256)->Arg(65535);
BENCHMARK(opensslEncrypt)->Name("OpenSslEncrypt")->Arg(16)->Arg(256)->Arg(65535);
BENCHMARK(decryptText)->Name("DecryptText")->Arg(16)->Arg(256)->Arg(65535);
BENCHMARK(opensslDecrypt)->Name("OpenSslDecrypt")->Arg(16)->Arg(256)->Arg(65535);

}  // namespace
}  // namespace quendrix

BENCHMARK_MAIN();
