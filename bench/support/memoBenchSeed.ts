// The benchmarks' workspace of N memos, seeded through the host's SQL bridge.
import type { Host } from "../../tests/e2e/harness";
import { Sql } from "../../tests/e2e/memoSeed";

/** N memos (names, notes, URLs, places, search terms, three tags each) created a minute and
 *  a half apart, and `links` links over two link types; a few statements whatever N. */
export async function seedBenchMemos(host: Host, memos: number, links: number): Promise<void> {
  const sql = await Sql.open(host);
  await sql.run(
    `INSERT INTO tag (id, name, color_hex)
     WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 39)
     SELECT printf('10000000-0000-4000-8000-%012d', i), 'bench tag ' || i, '#6366f1' FROM k`,
  );
  await sql.run(
    `INSERT INTO edge_type (id, name, color_hex) VALUES
       ('20000000-0000-4000-8000-000000000000', 'bench about', '#f97316'),
       ('20000000-0000-4000-8000-000000000001', 'bench cites', '#10b981')`,
  );
  await sql.run(
    `INSERT INTO node (id, name, note, url, location_label, location_lat, location_lng, date, search_terms, created_at, updated_at)
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1)
     SELECT printf('00000000-0000-4000-8000-%012d', i),
            CASE i % 4 WHEN 0 THEN 'Café in Zürich ' WHEN 1 THEN 'Project meeting ' WHEN 2 THEN 'Crème brûlée ' ELSE 'Research paper ' END || i,
            'A memo body of a few sentences, the size of a typical captured page summary, number ' || i || '.',
            CASE WHEN i % 2 = 0 THEN 'https://www.example.com/page/' || i END,
            CASE WHEN i % 9 = 0 THEN 'Paris' END, CASE WHEN i % 9 = 0 THEN 48.85 END, CASE WHEN i % 9 = 0 THEN 2.35 END,
            CASE WHEN i % 3 = 0 THEN unixepoch() - i * 3600 END,
            json_array('alpha', 'term ' || i),
            unixepoch() - i * 90, unixepoch() - i * 90
     FROM n`,
    [memos],
  );
  await sql.run(
    `INSERT INTO node_tag (node_id, tag_id)
     SELECT n.id, printf('10000000-0000-4000-8000-%012d', (CAST(substr(n.id, 25) AS INTEGER) + k.o) % 40)
     FROM node n, (SELECT 0 AS o UNION ALL SELECT 13 UNION ALL SELECT 27) k
     WHERE n.id LIKE '00000000-0000-4000-8000-%'`,
  );
  if (links > 0)
    await sql.run(
      `INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id)
       WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < ? - 1)
       SELECT printf('30000000-0000-4000-8000-%012d', i),
              printf('00000000-0000-4000-8000-%012d', i % ?),
              printf('00000000-0000-4000-8000-%012d', (i * 7919 + 13 + (i * 7919 + 13) % ? / (? - 1)) % ?),
              printf('20000000-0000-4000-8000-%012d', i / ?)
       FROM e WHERE (i * 7919 + 13) % ? <> i % ?`,
      [links, memos, memos, memos, memos, memos, memos, memos],
    );
}

