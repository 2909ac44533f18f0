// Text embeddings from the local model server, for local-knowledge retrieval.
// Until its client is in place every request fails, and retrieval is skipped with a
// warning (the chat goes on without local knowledge).

export const EMBEDDINGS_UNAVAILABLE_TEXT = 'Local embeddings are not available in this build.';

/** The text's vector from the named embedding model. */
export function embedText(text: string, model: string): Promise<number[]> {
  void text;
  void model;
  return Promise.reject(new Error(EMBEDDINGS_UNAVAILABLE_TEXT));
}
