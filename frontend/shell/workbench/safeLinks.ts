// Which addresses a message may link to: only those the default browser or mail and
// phone handlers open. Everything else renders as plain text.
const openableSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** The address itself when it is an absolute http, https, mailto or tel address, else "". */
export function openableUrl(address: string | null | undefined): string {
  if (!address) return '';
  try {
    const url = new URL(address.trim());
    return openableSchemes.has(url.protocol) ? url.href : '';
  } catch {
    return '';
  }
}
