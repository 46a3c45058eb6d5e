/*
 * Exposes the image functions as named commands of the host. Each handler reads its arguments by
 * name, calls the image function of the same name and turns its result into an Outcome: fail()
 * with the function's error, or done() with whatever it returned. No handler keeps state between
 * calls.
 */
#include "images/images.h"
#include "vault/crypto.h"

namespace quenlow::images {

// The command names and argument names are plain strings, so callers must use exactly these; the
// compiler will not catch a mismatch.
void register_commands(Host& host) {
  auto& c = host.commands();

  c.add("image_put_plain", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto bytes = a.bytes("bytes");
    const auto ext = a.text("ext");
    auto r = image_put_plain(bytes, ext);
    if (!r) return fail(r.error());
    return done(to_json(r.value()));
  });

  c.add("image_read", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto hash = a.text("hash");
    const auto ext = a.text("ext");
    auto r = image_read(hash, ext);
    if (!r) return fail(r.error());
    // Raw image bytes leave as Base64 text, unlike the structured results, which go through
    // to_json.
    return done(vault::crypto::base64_encode(r.value(), true));
  });

  c.add("image_list_files", Runs::Main, [](const Args&, CallContext&) -> Outcome {
    auto r = image_list_files();
    if (!r) return fail(r.error());
    return done(to_json(r.value()));
  });

  c.add("image_delete_plain", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto hash = a.text("hash");
    const auto ext = a.text("ext");
    auto r = image_delete_plain(hash, ext);
    if (!r) return fail(r.error());
    return done();
  });

  // Takes the hash alone, while the plain counterpart also needs the extension.
  c.add("image_delete_vault", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto hash = a.text("hash");
    auto r = image_delete_vault(hash);
    if (!r) return fail(r.error());
    return done();
  });

  c.add("image_encrypt_to_vault", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto hash = a.text("hash");
    const auto ext = a.text("ext");
    auto r = image_encrypt_to_vault(hash, ext);
    if (!r) return fail(r.error());
    return done();
  });

  c.add("image_decrypt_from_vault", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto hash = a.text("hash");
    const auto ext = a.text("ext");
    auto r = image_decrypt_from_vault(hash, ext);
    if (!r) return fail(r.error());
    return done();
  });

  // The time limit is not an argument of the command.
  c.add("image_download_to_pool", Runs::Main, [](const Args& a, CallContext&) -> Outcome {
    const auto url = a.text("url");
    auto r = image_download_to_pool(url);
    if (!r) return fail(r.error());
    return done(to_json(r.value()));
  });
}

}  // namespace quenlow::images
