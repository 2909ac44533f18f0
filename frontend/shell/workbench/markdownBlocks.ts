// Splits a Markdown text into top-level blocks that render the same one by one as
// together, so a streamed reply re-parses only its growing last block.

export interface MarkdownBlocks {
  blocks: string[];
  /** The last block ends inside a code fence that is not closed yet. */
  openFence: boolean;
}

// Link reference definitions and footnotes reach across blocks: such a text stays whole.
const crossBlockDefinition = /^ {0,3}\[[^\]\n]+\]:/m;
const fenceLine = /^ {0,3}(`{3,}|~{3,})/;
const listItemStart = /^(?:[*+-]|\d{1,9}[.)])(?:[ \t]|$)/;

const isBlank = (line: string) => line.trim() === '';

/** Whether a block may start at `line` after a blank line without changing the rendering. */
function startsOwnBlock(line: string): boolean {
  if (isBlank(line) || /^[ \t]/.test(line)) return false; // indented: code or list continuation
  return !listItemStart.test(line); // a list item after a blank line keeps its list loose
}

export function splitMarkdownBlocks(text: string): MarkdownBlocks {
  const lines = text.split('\n');
  let fence: { char: string; length: number } | null = null;
  if (crossBlockDefinition.test(text)) {
    for (const line of lines) fence = nextFence(fence, line);
    return { blocks: [text], openFence: fence !== null };
  }
  const blocks: string[] = [];
  let start = 0;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index] as string;
    fence = nextFence(fence, line);
    if (fence || !isBlank(line)) continue;
    const next = lines[index + 1];
    if (next !== undefined && startsOwnBlock(next) && index + 1 > start) {
      blocks.push(lines.slice(start, index + 1).join('\n'));
      start = index + 1;
    }
  }
  blocks.push(lines.slice(start).join('\n'));
  return { blocks, openFence: fence !== null };
}

function nextFence(
  fence: { char: string; length: number } | null,
  line: string,
): { char: string; length: number } | null {
  const match = fenceLine.exec(line);
  if (!fence) {
    if (!match) return null;
    const marker = match[1] as string;
    // A backtick fence's info string may not hold a backtick.
    if (marker[0] === '`' && line.slice(match[0].length).includes('`')) return null;
    return { char: marker[0] as string, length: marker.length };
  }
  if (
    match &&
    (match[1] as string)[0] === fence.char &&
    (match[1] as string).length >= fence.length &&
    isBlank(line.slice(match[0].length))
  )
    return null;
  return fence;
}
