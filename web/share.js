// Links that carry a source: the fragment of the page's address holds the source's bytes,
// compressed by the browser (CompressionStream, deflate) and written in base64url, with the
// file name and the HEX offset. A fragment never leaves the browser: the page sends nothing
// anywhere to make a link or to open one.
'use strict';

// The longest link made: 65,536 characters, which current browsers take in the address bar
// and in a link (Chromium up to 2 MB, Firefox 1 MB, Safari about 80,000 characters).
export const kLongestLink = 65536;
// The largest source a link may unpack to: four times the size up to which typing starts runs,
// far more than a link of 65,536 characters holds of any real source, and well within what the
// editor and the assembler handle in a tab. Inflating stops there.
export const kLongestLinkSource = 8 * 1024 * 1024;
const kVersion = '1';

async function throughStream(bytes, stream) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The link to the page `base` (its address without a fragment) carrying the source `bytes`
// named `name` with the offset text `offset`: {url} or, when it would be too long, {message}.
export async function makeLink(base, bytes, name, offset) {
  const packed = await throughStream(bytes, new CompressionStream('deflate'));
  const fields = new URLSearchParams({korva: kVersion, name, offset});
  const url = base + '#' + fields.toString() + '&source=' + toBase64Url(packed);
  if (url.length > kLongestLink) {
    return {message: 'This source is too long for a link: compressed, it would make a link of ' +
                     url.length.toLocaleString('en') + ' characters, and links are kept to ' +
                     kLongestLink.toLocaleString('en') + ' so that every browser opens them. ' +
                     'Share the file itself instead.'};
  }
  return {url};
}

// The bytes `packed` inflates to, or null past `limit` bytes (the rest is never inflated).
async function inflateUpTo(packed, limit) {
  const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'))
    .getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

// The source a fragment carries: null for a fragment that is not a link's, else {bytes,
// name, offset} or, for a damaged or outsized link, {message}.
export async function readLink(fragment) {
  if (!/(?:^#?|&)korva=/.test(fragment.slice(0, 200))) return null;
  if (fragment.length > kLongestLink) {
    return {message: 'This link is not read: it is ' + fragment.length.toLocaleString('en') +
                     ' characters long, and the links this page makes are at most ' +
                     kLongestLink.toLocaleString('en') + '. Nothing of it was kept.'};
  }
  const fields = new URLSearchParams(fragment.replace(/^#/, ''));
  if (!fields.has('korva') || !fields.has('source')) return null;
  try {
    if (fields.get('korva') !== kVersion) throw new Error('made by another version of the page');
    const bytes = await inflateUpTo(fromBase64Url(fields.get('source')), kLongestLinkSource);
    if (bytes === null) {
      return {message: 'This link is not opened: its source would be larger than ' +
                       kLongestLinkSource / 1024 / 1024 + ' MiB, more than the page takes from a ' +
                       'link. Nothing of it was kept.'};
    }
    return {bytes, name: fields.get('name') || '', offset: fields.get('offset') || ''};
  } catch (error) {
    return {message: 'The source in this link could not be read (' + (error.message || error) +
                     '): the link may have been cut short.'};
  }
}
