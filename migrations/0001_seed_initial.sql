-- seed initial tags and edge types
-- Fixed ids: the interface's seeder and later imports recognise these rows.
INSERT OR IGNORE INTO `tag` (`id`, `name`, `color_hex`) VALUES
	('a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d', 'person', '#6366f1'),
	('b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e', 'place', '#10b981'),
	('c3d4e5f6-a7b8-4c9d-0e1f-2a3b4c5d6e7f', 'idea', '#f59e0b'),
	('d4e5f6a7-b8c9-4d0e-1f2a-3b4c5d6e7f8a', 'book', '#ec4899'),
	('a7c3e1d9-5b2f-4e8a-9c1d-3f6b8a0e2d4c', 'musician', '#a855f7');
--> statement-breakpoint
INSERT OR IGNORE INTO `edge_type` (`id`, `name`, `color_hex`) VALUES
	('f6a7b8c9-d0e1-4f2a-3b4c-5d6e7f8a9b0c', 'references', '#3b82f6'),
	('a7b8c9d0-e1f2-4a3b-4c5d-6e7f8a9b0c1d', 'contradicts', '#dc2626'),
	('b8c9d0e1-f2a3-4b4c-5d6e-7f8a9b0c1d2e', 'follows', '#8b5cf6'),
	('c9d0e1f2-a3b4-4c5d-6e7f-8a9b0c1d2e3f', 'mentions', '#14b8a6');
--> statement-breakpoint
INSERT OR IGNORE INTO `implied_tag` (`tag_id`, `implied_id`) VALUES
	('a7c3e1d9-5b2f-4e8a-9c1d-3f6b8a0e2d4c', 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d');
